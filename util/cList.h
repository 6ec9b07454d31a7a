// cList: a doubly linked list of item pointers. The list owns its nodes, never the items. An index of the
// nodes by position, kept alongside the links, makes appending and access by position take constant time,
// so that a loop over the positions of a list costs as much as one walk of it.
#pragma once

#include <vector>

struct cListNode {
    void* nodeData = nullptr;  // the item, not owned
    int nodeLen = 0;           // a length stored with the item (0 for plain items)
    cListNode* nodePrev = nullptr;
    cListNode* nodeNext = nullptr;
};

class cList {
public:
    cListNode* listHead = nullptr;
    int listCount = 0;

    cList();
    cList(const cList&) = delete;
    cList& operator=(const cList&) = delete;
    ~cList();

    void clear();
    bool append(void* item);
    bool append(void* item, int len);
    bool removeAt(int index);
    // The node at position index; the head for a negative index, null past the end.
    cListNode* nodeAt(int index) const;

private:
    std::vector<cListNode*> listIndex;  // listIndex[i] is the node at position i
};
