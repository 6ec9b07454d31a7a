// cList: a doubly linked list of item pointers. The list owns its nodes, never the items.
#pragma once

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
    cListNode* nodeAt(int index) const;
};
