#pragma once
// Splits a byte stream at line feeds. Each byte is looked at once, whatever
// the size of the reads, so a line of many megabytes taken in small reads
// costs no more than the same line read at once.

#include <cstddef>
#include <string>
#include <string_view>

namespace velkor::backend {

class LineBuffer {
  public:
    // Hands every completed line (line feed removed, empty lines skipped) to
    // `line` in order; what follows the last line feed is kept for later.
    template <class F>
    void feed(std::string_view data, F&& line) {
        feed(data, line, [] {});
    }
    // As above; `done` runs after the last line, while the views handed to
    // `line` still point at live bytes.
    template <class F, class D>
    void feed(std::string_view data, F&& line, D&& done) {
        // A line begun in an earlier read is finished first; every later line
        // is cut straight out of this read, which is never copied whole.
        std::size_t start = 0;
        if (!buffer_.empty()) {
            const std::size_t lf = data.find('\n');
            if (lf == std::string_view::npos) {
                buffer_.append(data);
                done();
                return;
            }
            buffer_.append(data.substr(0, lf));
            line(std::string_view(buffer_));
            start = lf + 1;
        }
        for (std::size_t lf; (lf = data.find('\n', start)) != std::string_view::npos;
             start = lf + 1)
            if (lf > start) line(data.substr(start, lf - start));
        done();
        buffer_.assign(data.substr(start));
    }
    // Bytes held that no line feed has ended yet.
    std::size_t held() const { return buffer_.size(); }
    void clear() {
        buffer_.clear();
        buffer_.shrink_to_fit();
    }

  private:
    std::string buffer_;  // the start of a line no line feed has ended yet
};

}  // namespace velkor::backend
