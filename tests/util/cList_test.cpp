// cList's position index stays in step with its links through appends, removals and clearing.
#include <gtest/gtest.h>

#include <vector>

#include "util/cList.h"

namespace {

// The items in link order, checked against nodeAt and the back links on the way.
std::vector<int*> walk(const cList& list) {
    std::vector<int*> items;
    cListNode* prev = nullptr;
    for (cListNode* node = list.listHead; node; node = node->nodeNext) {
        EXPECT_EQ(node->nodePrev, prev);
        EXPECT_EQ(list.nodeAt(static_cast<int>(items.size())), node);
        items.push_back(static_cast<int*>(node->nodeData));
        prev = node;
    }
    EXPECT_EQ(static_cast<int>(items.size()), list.listCount);
    EXPECT_EQ(list.nodeAt(list.listCount), nullptr);
    return items;
}

TEST(cListIndex, PositionsFollowTheLinks) {
    int v[6] = {};
    cList list;
    for (int i = 0; i < 4; i++) list.append(&v[i]);
    EXPECT_TRUE(list.removeAt(3));  // the last node: the next append links to the new last one
    list.append(&v[4]);
    EXPECT_TRUE(list.removeAt(1));
    list.append(&v[5]);
    EXPECT_EQ(walk(list), (std::vector<int*>{&v[0], &v[2], &v[4], &v[5]}));
    while (list.listCount > 0) EXPECT_TRUE(list.removeAt(0));
    EXPECT_EQ(list.listHead, nullptr);
    list.append(&v[1]);
    EXPECT_EQ(walk(list), (std::vector<int*>{&v[1]}));
    list.clear();
    list.append(&v[2]);
    list.append(&v[3]);
    EXPECT_EQ(walk(list), (std::vector<int*>{&v[2], &v[3]}));
}

}  // namespace
