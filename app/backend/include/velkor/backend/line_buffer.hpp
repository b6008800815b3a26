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
        if (buffer_.empty()) {
            // Nothing held: lines are cut straight out of the read.
            std::size_t start = 0;
            for (std::size_t lf; (lf = data.find('\n', start)) != std::string_view::npos;
                 start = lf + 1)
                if (lf > start) line(data.substr(start, lf - start));
            done();
            buffer_.assign(data.substr(start));
            scanned_ = buffer_.size();
            return;
        }
        buffer_.append(data);
        std::size_t start = 0;
        for (std::size_t lf; (lf = buffer_.find('\n', scanned_)) != std::string::npos;) {
            if (lf > start) line(std::string_view(buffer_).substr(start, lf - start));
            start = lf + 1;
            scanned_ = start;
        }
        done();
        buffer_.erase(0, start);
        scanned_ = buffer_.size();
    }
    // Bytes held that no line feed has ended yet.
    std::size_t held() const { return buffer_.size(); }
    void clear() {
        buffer_.clear();
        buffer_.shrink_to_fit();
        scanned_ = 0;
    }

  private:
    std::string buffer_;
    std::size_t scanned_ = 0;  // bytes of `buffer_` known to hold no line feed
};

}  // namespace velkor::backend
