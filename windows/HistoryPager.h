#pragma once
// The pager under a history list. Page 1 holds the newest records and the
// label counts from the oldest: page 1 of 3 shows as "第3页/共3页".
#include <string>

class CPaintManagerUI;

class HistoryPager {
public:
    // Its controls are "lbtnText", "lbtnFirst", "lbtnPrevious", "lbtnNext"
    // and "lbtnLast", each name followed by `suffix`.
    explicit HistoryPager(CPaintManagerUI& manager, std::string suffix = "");

    // Takes the page to ask for, at least 1, and gives it back.
    int Request(int wanted);
    // Takes what the query answered; a page below 1 counts as 1.
    void Answered(int answeredTotal, int answeredPage);
    // Recounts the pages of the total and shows the label, with the buttons
    // enabled that lead to another page.
    void Show();
    // The page that a click on the named control asks for: the first, the
    // previous, the next or the last; false when it is none of the buttons.
    bool ButtonPage(const std::string& name, int& target) const;

    int total = 0;
    int page = 1;
    int pages = 1;
    int pageSize = 6;

private:
    CPaintManagerUI& manager;
    std::string suffix;
};
