// The printing status window of printing and of the report generator: a "message" window of 5
// lines and 28 columns titled with the title, the text at line 2, column 4, "Page:" at line 4,
// column 4 and "Line:" at line 4, column 16, with the page and line numbers at columns 9 and 21
// ("%3.d", or "%4.d" for the line count of a printer).
#pragma once

#include <cstdint>
#include <string>

namespace kelp {

struct TextWindow;

class PrintStatus {
public:
    PrintStatus(const std::string& title, const std::string& text);
    ~PrintStatus();
    PrintStatus(const PrintStatus&) = delete;
    PrintStatus& operator=(const PrintStatus&) = delete;

    void page(int n);
    void line(int n, int digits = 3);

private:
    void put(int row, int col, const std::string& text);
    TextWindow* window_ = nullptr;
    uint32_t serial_ = 0;
};

}  // namespace kelp
