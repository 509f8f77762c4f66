#pragma once
// The width a window gives its history column. Our windows have no frame:
// the client is the whole window.
class WindowImplBase;

struct HistoryColumnSizes {
    int column;          // added by opening
    int narrowest;       // kept at least by closing
    int narrowMinWidth;  // the least width while closed
};

// Opening widens the window by the column, up to the work area and not at
// all while it is maximised, and records in `widthAdded` what it added;
// closing takes that back. So a toggle gives back the size it found.
void ResizeForHistoryColumn(WindowImplBase& window, bool open, const HistoryColumnSizes& sizes,
                            int& widthAdded);
