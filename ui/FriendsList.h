#pragma once
// The contact tree of the main window: group headers at the top level, their
// contacts below, every row kept at its sorted place, smooth wheel scrolling.
#include <memory>
#include <string>
#include <vector>

#include "core/LoggedInState.h"
#include "kit/UIlib.h"

// -1, 0 or 1: by group, then kind and presence weight, then name as bytes.
int CompareContacts(const Contact& a, const Contact& b);

// Smooth scrolling arithmetic, apart from the control so it can be checked alone.
struct SmoothScroll {
    int speed = 0;  // pixels; positive scrolls up
    unsigned steps = 0;
    unsigned stepsLeft = 0;
};
// The state after a wheel notch (down: towards the end of the list).
SmoothScroll SmoothScrollAfterWheel(const SmoothScroll& now, bool down);
// The offset of the step after `stepsLeft` was counted down.
int SmoothScrollOffset(const SmoothScroll& now);

struct FriendNode {
    std::vector<std::unique_ptr<FriendNode>> children;  // in order of insertion
    FriendNode* parent = nullptr;
    int level = -1;
    bool isFolder = false;
    bool expanded = false;
    bool hasChild = false;
    std::string text;
    std::string id;
    Contact contact;
    CListContainerElementUI* row = nullptr;  // owned by the list
};

class CFriendsUI : public CListUI {
public:
    static constexpr UINT kScrollTimer = 10;
    static constexpr int kRowHeight = 32;

    explicit CFriendsUI(CPaintManagerUI& ownerPaintManager);
    ~CFriendsUI() override;

    FriendNode* GetRoot() { return rootNode.get(); }
    // Null when the row cannot be built or the list refuses it.
    FriendNode* AddContactNode(const Contact& contact, FriendNode* parent = nullptr);
    FriendNode* UpdateContactNode(const Contact& contact, FriendNode* parent = nullptr);
    void SetChildVisible(FriendNode* node, bool visible);
    bool RemoveNode(FriendNode* node);
    // The node of a row of this list, or null.
    static FriendNode* NodeOf(CControlUI* row);

    bool Add(CControlUI* control) override;
    bool AddAt(CControlUI* control, int index) override;
    bool Remove(CControlUI* control) override;
    bool RemoveAt(int index) override;
    void RemoveAll() override;
    bool SelectItem(int index, bool takeFocus = false) override;
    void DoEvent(TEventUI& event) override;

    int scrollSpeed = 0;
    unsigned scrollSteps = 0;
    unsigned scrollStepsLeft = 0;
    RECT rowPadding = {10, 0, 0, 0};
    int levelIndent = 10;
    std::string expandedIcon = "<i tree_expand_2.png>";
    std::string collapsedIcon = "<i tree_expand_1.png>";

private:
    int GetInsertIndex(FriendNode* parent, FriendNode* node, bool parentIsRoot) const;
    // Visibility, padding, logo, nickname and description of a node's row.
    void DressRow(FriendNode* node, FriendNode* parent);
    bool OnLogoEvent(TEventUI& event);
    void StopScroll();
    void RemoveRows(FriendNode* node);

    std::unique_ptr<FriendNode> rootNode;
    CPaintManagerUI* ownerPaintManager;
    CDialogBuilder rowBuilder;
};
