/*
 * Keeps the node chain and a vector of node pointers in step. Append adds to both, removeAt
 * unlinks a node and erases its entry, and nodeAt reads the vector.
 */
#include "util/cList.h"

#include <memory>

cList::cList() {}

cList::~cList() { clear(); }

void cList::clear() {
    cListNode* node = listHead;
    while (node) {
        cListNode* next = node->nodeNext;
        delete node;
        node = next;
    }
    listHead = nullptr;
    listCount = 0;
    listIndex.clear();
}

bool cList::append(void* item) { return append(item, 0); }

bool cList::append(void* item, int len) {
    // The unique_ptr frees the node if push_back throws; ownership passes to the chain only after
    // linking.
    std::unique_ptr<cListNode> node(new cListNode);
    node->nodeData = item;
    node->nodeLen = len;
    cListNode* last = listIndex.empty() ? nullptr : listIndex.back();
    listIndex.push_back(node.get());
    if (last) {
        last->nodeNext = node.get();
        node->nodePrev = last;
    } else {
        listHead = node.get();
    }
    node.release();
    listCount++;
    return true;
}

bool cList::removeAt(int index) {
    if (index < 0 || index >= listCount) return false;
    cListNode* node = listIndex[static_cast<size_t>(index)];
    if (node->nodePrev) node->nodePrev->nodeNext = node->nodeNext;
    if (node->nodeNext) node->nodeNext->nodePrev = node->nodePrev;
    if (node == listHead) listHead = node->nodeNext;
    // Later positions shift down: removing index 1 of 3 makes the old index 2 into index 1.
    listIndex.erase(listIndex.begin() + index);
    delete node;
    listCount--;
    return true;
}

cListNode* cList::nodeAt(int index) const {
    // A negative index gives the head, which is null for an empty list.
    if (index < 0) return listHead;
    if (index >= listCount) return nullptr;
    return listIndex[static_cast<size_t>(index)];
}
