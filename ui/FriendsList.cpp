/*
 * Keeps a tree of contacts in step with the flat list of rows that displays it. A node points to
 * its row and the row's tag points back to the node, so both must be added and removed together.
 * Children are stored in order of insertion; the display order comes from comparing contacts when
 * a row is inserted or moved. Removing a row that has a node also removes the node's whole
 * subtree. Wheel notches only set a speed, and a timer then does the scrolling in shrinking steps.
 */
#include "ui/FriendsList.h"

#include <algorithm>
#include <cmath>

#include "core/AppContext.h"
#include "ui/OnlineTipsBox.h"

namespace {

const char* const kRowLayout = "friend_list_item.xml";
const char* const kHotlineText = "73164客服";

// The weights lie 100 apart and presence adds at most 8, so presence orders contacts only within
// one kind.
int KindWeight(int entryType) {
    switch (entryType) {
        case 2:
            return 100;  // leave-message entry
        case 1:
            return 200;  // hotline entry
        case 3:
            return 300;  // staff member
    }
    return 0;
}

int PresenceWeight(int onlineStatus) {
    if (onlineStatus == 1) return 1;
    if (onlineStatus == 0) return 8;
    return 0;  // busy and anything unknown come first
}

int Sign(int v) { return v < 0 ? -1 : (v > 0 ? 1 : 0); }

// The root has no row. Level -1 puts its children at level 0, and being expanded keeps their rows
// visible.
std::unique_ptr<FriendNode> MakeRoot() {
    auto root = std::make_unique<FriendNode>();
    root->level = -1;
    root->expanded = true;
    root->hasChild = true;
    return root;
}

int Scaled(unsigned stepsLeft, unsigned steps, int speed) {
    if (steps == 0) return 0;
    // The speed falls with the square of the steps left: speed 8 with 9 of 10 steps left gives
    // 6.48, cut to 6.
    double ratio = static_cast<double>(stepsLeft) / steps;
    return static_cast<int>(ratio * ratio * speed);
}

}  // namespace

int CompareContacts(const Contact& a, const Contact& b) {
    if (a.userCategory != b.userCategory) return a.userCategory < b.userCategory ? -1 : 1;
    // The lower sum comes first: an online staff member has 301, an offline one 308, and an
    // offline hotline entry 208 precedes both.
    int wa = KindWeight(a.entryType) + PresenceWeight(a.onlineStatus);
    int wb = KindWeight(b.entryType) + PresenceWeight(b.onlineStatus);
    if (wa != wb) return wa < wb ? -1 : 1;
    return Sign(a.realName.compare(b.realName));
}

SmoothScroll SmoothScrollAfterWheel(const SmoothScroll& now, bool down) {
    // A new notch builds on the speed the scroll has slowed to, not on the speed it began with.
    int current = Scaled(now.stepsLeft, now.steps, now.speed);
    SmoothScroll next;
    // A notch against the current direction counts 12 instead of 8, so the list turns round
    // faster.
    if (!down)
        next.speed = current + (now.speed < 0 ? 12 : 8);
    else
        next.speed = current - (now.speed > 0 ? 12 : 8);
    next.speed = std::max(-100, std::min(100, next.speed));
    // Faster scrolls run longer: speed 8 gives 10 steps, and the limit of 100 gives 50.
    next.steps = next.stepsLeft =
        5 * static_cast<unsigned>(std::sqrt(static_cast<double>(std::abs(next.speed))));
    return next;
}

int SmoothScrollOffset(const SmoothScroll& now) {
    return Scaled(now.stepsLeft, now.steps, now.speed);
}

CFriendsUI::CFriendsUI(CPaintManagerUI& owner) : rootNode(MakeRoot()), ownerPaintManager(&owner) {
    SetItemShowHtml(true);
}

CFriendsUI::~CFriendsUI() = default;

// The class is checked before the tag is read as a node pointer; a tag of zero gives null.
FriendNode* CFriendsUI::NodeOf(CControlUI* row) {
    if (!row || row->GetClass() != "ListContainerElementUI") return nullptr;
    return reinterpret_cast<FriendNode*>(row->GetTag());
}

// Finds the index by passing every sibling that does not sort after the node. Equal contacts are
// passed too, so a new one lands behind them. The node itself is skipped, which lets
// UpdateContactNode call this for a row already in the list.
int CFriendsUI::GetInsertIndex(FriendNode* parent, FriendNode* node, bool parentIsRoot) const {
    if (parentIsRoot) {
        int result = 0;
        for (const auto& group : parent->children) {
            if (group.get() == node || CompareContacts(node->contact, group->contact) < 0) continue;
            // A top-level node must not land inside another group. A header at row 4 with children
            // at rows 5 to 7 gives 8.
            int last = GetItemIndex(group->row);
            for (const auto& child : group->children)
                last = std::max(last, GetItemIndex(child->row));
            result = std::max(result, last + 1);
        }
        return result;
    }
    // With no sibling to pass, the place is directly below the parent's row.
    int result = (parent->row ? GetItemIndex(parent->row) : -1) + 1;
    for (const auto& sibling : parent->children) {
        if (sibling.get() == node || CompareContacts(node->contact, sibling->contact) < 0) continue;
        result = std::max(result, GetItemIndex(sibling->row) + 1);
    }
    return result;
}

void CFriendsUI::DressRow(FriendNode* node, FriendNode* parent) {
    CListContainerElementUI* row = node->row;
    // A row shows only if its parent is expanded and itself visible; the root is exempt because it
    // has no row.
    bool hidden = !parent->expanded ||
                  (parent != rootNode.get() && parent->row && !parent->row->IsOwnVisible());
    row->SetVisible(!hidden);

    RECT padding = rowPadding;
    // With the default values a level 1 row is indented by 10 + 10 = 20.
    if (node->level > 0) padding.left += levelIndent * node->level;
    padding.top = padding.right = padding.bottom = 0;
    row->SetPadding(padding);

    CPaintManagerUI* m = ownerPaintManager;
    if (auto* logo = dynamic_cast<CButtonUI*>(m->FindSubControlByName(row, "logo"))) {
        if (node->isFolder) {
            if (CControlUI* box = m->FindSubControlByName(row, "logo_container"))
                box->SetVisible(false);
        } else {
            logo->SetNormalImage(GetContactStatusIcon(node->contact));
        }
        // Once per row: an update must not forward the same click twice.
        if (logo->GetTag() != reinterpret_cast<UINT_PTR>(row)) {
            // The tag is both the mark that the handler is attached and the row to which
            // OnLogoEvent forwards the press.
            logo->SetTag(reinterpret_cast<UINT_PTR>(row));
            logo->AddEventHandler([this](TEventUI& e) { return OnLogoEvent(e); });
        }
    }
    if (auto* nick = dynamic_cast<CLabelUI*>(m->FindSubControlByName(row, "nickname"))) {
        nick->SetShowHtml(true);
        std::string text;
        // The icon comes first in the text, so SetChildVisible has to rebuild the whole text when
        // the node opens or closes.
        if (node->hasChild)
            text = (node->expanded ? expandedIcon : collapsedIcon) +
                   kit::Format("<x %d>", levelIndent);
        nick->SetText(text + node->text);
        if (node->isFolder) nick->SetFixedWidth(0);
    }
    if (!node->isFolder && !node->contact.branchName.empty()) {
        if (auto* desc = dynamic_cast<CLabelUI*>(m->FindSubControlByName(row, "description"))) {
            desc->SetShowHtml(true);
            desc->SetText(kit::Format("<x 8><c #808080>%s</c>", node->contact.branchName.c_str()));
            desc->SetToolTip(node->contact.branchName);
        }
    }
}

FriendNode* CFriendsUI::AddContactNode(const Contact& contact, FriendNode* parent) {
    FriendNode* p = parent ? parent : rootNode.get();
    // The builder is a member so that a layout loaded for one row can serve the next ones.
    CControlUI* built = rowBuilder.IsMarkupValid()
                            ? rowBuilder.Create(nullptr, ownerPaintManager)
                            : rowBuilder.Create(kRowLayout, "", nullptr, ownerPaintManager);
    if (!built) return nullptr;
    auto* row = dynamic_cast<CListContainerElementUI*>(built);
    // Nothing owns the control yet, so it is deleted here.
    if (!row) {
        delete built;
        return nullptr;
    }

    auto node = std::make_unique<FriendNode>();
    node->parent = p;
    node->level = p->level + 1;
    node->hasChild = contact.isFolder && !contact.noExpandIcon;
    node->isFolder = contact.isFolder;
    // A new node starts collapsed, so rows added below it stay hidden until SetChildVisible opens
    // it.
    node->expanded = false;
    node->text = contact.entryType == 1 ? kHotlineText : contact.realName;
    node->id = contact.id;
    node->contact = contact;
    node->row = row;

    DressRow(node.get(), p);
    row->SetFixedHeight(kRowHeight);
    // The tag is set before the row enters the list, so NodeOf already works for anything the
    // insertion triggers. The node is allocated on its own, so its address survives the move into
    // the parent's children.
    row->SetTag(reinterpret_cast<UINT_PTR>(node.get()));

    // If the list refuses the row it is deleted here, and the node goes with its unique_ptr; the
    // tree has not been touched yet.
    if (!AddAt(row, GetInsertIndex(p, node.get(), p == rootNode.get()))) {
        delete row;
        return nullptr;
    }
    p->children.push_back(std::move(node));
    return p->children.back().get();
}

FriendNode* CFriendsUI::UpdateContactNode(const Contact& contact, FriendNode* parent) {
    FriendNode* p = parent ? parent : rootNode.get();
    FriendNode* node = nullptr;
    // Matching stays within one userCategory and needs the same kind and id. A hotline entry
    // matches by kind alone, so its id may differ from the stored one.
    for (const auto& child : p->children) {
        const Contact& c = child->contact;
        if (c.userCategory != contact.userCategory) continue;
        if ((c.entryType == contact.entryType && c.id == contact.id) ||
            (c.entryType == 1 && contact.entryType == 1)) {
            node = child.get();
            break;
        }
    }
    if (!node) return AddContactNode(contact, parent);

    // Tested before the stored status is overwritten below. Only a change from 0 to another status
    // shows the box; a contact seen for the first time has already returned above.
    if (node->contact.onlineStatus == 0 && contact.onlineStatus != 0)
        ShowOnlineTipsBox(ownerPaintManager->GetPaintWindow(), contact.userCategory,
                          contact.entryType, contact.realName, contact.id);

    node->level = p->level + 1;
    Contact& stored = node->contact;
    // A different id means another contact behind the same entry, so everything is replaced. With
    // the same id, empty texts in the update leave the stored ones alone, so a partial update
    // loses nothing.
    if (stored.id != contact.id) {
        stored = contact;
    } else {
        stored.onlineStatus = contact.onlineStatus;
        auto keep = [](std::string& to, const std::string& from) {
            if (!from.empty()) to = from;
        };
        keep(stored.realName, contact.realName);
        keep(stored.certificatenum, contact.certificatenum);
        keep(stored.introduce, contact.introduce);
        keep(stored.userphotoname, contact.userphotoname);
        keep(stored.branchName, contact.branchName);
        keep(stored.employeeId, contact.employeeId);
        keep(stored.onlineClient, contact.onlineClient);
        keep(stored.isOpenkhjlq, contact.isOpenkhjlq);
        keep(stored.messageServerDomain, contact.messageServerDomain);
        keep(stored.telephone, contact.telephone);
        keep(stored.email, contact.email);
    }
    node->hasChild = stored.isFolder && !stored.noExpandIcon;
    node->isFolder = stored.isFolder;
    node->expanded = false;
    node->text = contact.entryType == 1 ? kHotlineText : stored.realName;
    node->id = stored.id;

    DressRow(node, p);
    node->row->SetTag(reinterpret_cast<UINT_PTR>(node));

    // A top-level node goes after the whole block of the headers before it.
    int target = GetInsertIndex(p, node, p == rootNode.get());
    int present = GetItemIndex(node->row);
    // The target was counted with the row still in the list. Taking it out moves the later rows
    // up: from 2 to a target of 5 means index 4.
    if (present < target) --target;
    if (target != present) SetItemIndex(node->row, target);
    return node;
}

// Does nothing for the root or when the state is already as asked.
void CFriendsUI::SetChildVisible(FriendNode* node, bool visible) {
    if (!node || node == rootNode.get() || node->expanded == visible) return;
    node->expanded = visible;
    if (node->hasChild) {
        if (auto* nick = dynamic_cast<CLabelUI*>(
                ownerPaintManager->FindSubControlByName(node->row, "nickname"))) {
            nick->SetShowHtml(true);
            nick->SetText((visible ? expandedIcon : collapsedIcon) +
                          kit::Format("<x %d>", levelIndent) + node->text);
        }
    }
    // Below a hidden row only the flag and the icon change; the child rows are left alone.
    if (!node->row || !node->row->IsOwnVisible() || node->children.empty()) return;
    for (const auto& child : node->children) {
        CControlUI* row = GetItemAt(GetItemIndex(child->row));
        if (!row || row->GetClass() != "ListContainerElementUI") continue;
        if (!visible)
            row->SetVisible(false);
        else if (child->parent->expanded && child->parent->row->IsOwnVisible())
            row->SetVisible(true);
    }
}

// Children go first. The index is looked up anew for each row because every removal shifts the
// rest, and the base class's RemoveAt is named because this class's own would lead back to
// RemoveNode.
void CFriendsUI::RemoveRows(FriendNode* node) {
    for (const auto& child : node->children) RemoveRows(child.get());
    int index = GetItemIndex(node->row);
    if (index >= 0) CListUI::RemoveAt(index);
    node->row = nullptr;
}

bool CFriendsUI::RemoveNode(FriendNode* node) {
    if (!node || node == rootNode.get() || !node->parent) return false;
    RemoveRows(node);
    auto& siblings = node->parent->children;
    auto it =
        std::find_if(siblings.begin(), siblings.end(),
                     [node](const std::unique_ptr<FriendNode>& n) { return n.get() == node; });
    // This destroys the node and everything below it, so the caller's pointer is dead afterwards.
    // The rows had to go first, as their tags point to these nodes.
    if (it != siblings.end()) siblings.erase(it);
    return true;
}

bool CFriendsUI::Add(CControlUI* control) {
    // Other kinds of control are refused and stay with the caller, which is why AddContactNode
    // deletes the row on failure.
    if (!control || control->GetClass() != "ListContainerElementUI") return false;
    return CListUI::Add(control);
}

bool CFriendsUI::AddAt(CControlUI* control, int index) {
    if (!control || control->GetClass() != "ListContainerElementUI") return false;
    return CListUI::AddAt(control, index);
}

bool CFriendsUI::Remove(CControlUI* control) {
    if (!control || control->GetClass() != "ListContainerElementUI") return false;
    if (GetItemIndex(control) < 0) return false;
    // A row with a node takes its subtree along; one without is simply removed.
    if (FriendNode* node = NodeOf(control)) return RemoveNode(node);
    return CListUI::Remove(control);
}

bool CFriendsUI::RemoveAt(int index) {
    CControlUI* control = GetItemAt(index);
    if (!control || control->GetClass() != "ListContainerElementUI") return false;
    if (FriendNode* node = NodeOf(control)) return RemoveNode(node);
    return CListUI::RemoveAt(index);
}

void CFriendsUI::RemoveAll() {
    // The rows go before the tree, so no row is left with a tag to a destroyed node. Node pointers
    // obtained earlier, the root included, are invalid afterwards.
    CListUI::RemoveAll();
    rootNode = MakeRoot();
}

bool CFriendsUI::SelectItem(int index, bool takeFocus) {
    if (index == curSel) return true;
    // The old row is reset before the base class changes curSel. Its operation controls are
    // hidden, as only the selected contact shows them.
    CControlUI* old = GetItemAt(curSel);
    if (auto* item = dynamic_cast<IListItemUI*>(old)) {
        item->Select(false);
        FriendNode* node = NodeOf(old);
        if (node && !node->isFolder) {
            old->SetFixedHeight(kRowHeight);
            if (CControlUI* op = ownerPaintManager->FindSubControlByName(old, "operation"))
                op->SetVisible(false);
        }
    }
    bool selected = CListUI::SelectItem(index, takeFocus);
    // Clearing the selection with a negative index also answers false.
    if (index < 0 || !selected) return false;
    CControlUI* row = GetItemAt(index);
    FriendNode* node = NodeOf(row);
    if (node && !node->isFolder) {
        row->SetFixedHeight(kRowHeight);
        if (CControlUI* op = ownerPaintManager->FindSubControlByName(row, "operation"))
            op->SetVisible(true);
    }
    return true;
}

// Passes a button press on the logo to its row, so the row reacts as if it had been pressed
// itself.
bool CFriendsUI::OnLogoEvent(TEventUI& event) {
    if (event.type == UIEVENT_BUTTONDOWN && event.sender)
        if (auto* row = reinterpret_cast<CControlUI*>(event.sender->GetTag())) row->DoEvent(event);
    return true;
}

void CFriendsUI::StopScroll() {
    scrollSpeed = 0;
    scrollSteps = 0;
    scrollStepsLeft = 0;
    if (manager) manager->KillTimer(this, kScrollTimer);
}

void CFriendsUI::DoEvent(TEventUI& event) {
    // This range test relies on the mouse events being numbered without others between them.
    bool mouseEvent = event.type >= UIEVENT_MOUSEMOVE && event.type <= UIEVENT_SCROLLWHEEL;
    if (mouseEvent && !IsMouseEnabled()) {
        if (parent)
            parent->DoEvent(event);
        else
            CVerticalLayoutUI::DoEvent(event);
        return;
    }
    if (event.type == UIEVENT_SCROLLWHEEL) {
        // The notch itself moves nothing; the first movement comes with the first timer tick, 50
        // ms later.
        SmoothScroll next =
            SmoothScrollAfterWheel({scrollSpeed, scrollSteps, scrollStepsLeft}, event.wParam == 1);
        scrollSpeed = next.speed;
        scrollSteps = next.steps;
        scrollStepsLeft = next.stepsLeft;
        if (manager) manager->SetTimer(this, kScrollTimer, 50);
        return;
    }
    if (event.type == UIEVENT_TIMER && event.wParam == kScrollTimer) {
        if (scrollStepsLeft > 0) {
            // Counted down before the offset is taken, so the first step is already slowed and the
            // last one is 0.
            --scrollStepsLeft;
            int offset = SmoothScrollOffset({scrollSpeed, scrollSteps, scrollStepsLeft});
            SIZE pos = GetScrollPos();
            int range = GetScrollRange().cy;
            // A positive offset moves up and stops at 0, a negative one stops at the end of the
            // range. An offset cut to 0 also ends the scroll early: speed 8 with 3 of 10 steps
            // left gives 0.72.
            if ((offset > 0 && pos.cy != 0) || (offset < 0 && pos.cy != range)) {
                pos.cy -= offset;
                SetScrollPos(pos);
                return;
            }
        }
        StopScroll();
        return;
    }
    CListUI::DoEvent(event);
}
