/*
 * Keeps the paging state of a history list: a request sets the page, the answer replaces total and
 * page, and Show derives the page count that the last button leads to.
 */
#include "windows/HistoryPager.h"

#include <utility>

#include "kit/UIlib.h"
#include "windows/ServiceWindowParts.h"

HistoryPager::HistoryPager(CPaintManagerUI& manager, std::string suffix)
    : manager(manager), suffix(std::move(suffix)) {}

int HistoryPager::Request(int wanted) {
    page = wanted < 1 ? 1 : wanted;
    return page;
}

void HistoryPager::Answered(int answeredTotal, int answeredPage) {
    total = answeredTotal;
    page = answeredPage < 1 ? 1 : answeredPage;
}

void HistoryPager::Show() {
    pages = PageCount(total, pageSize);
    auto find = [this](const char* name) { return manager.FindControl(name + suffix); };
    // The label mirrors the page number: with 5 pages, page 2 shows as 5 - 2 + 1 = 4.
    ShowPager(find("lbtnText"), FormatPageLabel(pages - page + 1, pages, total), find("lbtnFirst"),
              find("lbtnPrevious"), find("lbtnNext"), find("lbtnLast"), page, pages);
}

bool HistoryPager::ButtonPage(const std::string& name, int& target) const {
    // The targets are not limited here: on page 1 the previous button gives 0, which Request
    // raises to 1.
    const std::pair<const char*, int> buttons[] = {
        {"lbtnFirst", 1}, {"lbtnPrevious", page - 1}, {"lbtnNext", page + 1}, {"lbtnLast", pages}};
    for (const auto& b : buttons) {
        if (name != b.first + suffix) continue;
        target = b.second;
        return true;
    }
    return false;
}
