#pragma once

#include <chrono>
#include <iostream>
#include <streambuf>
#include <string>

#include "support/GrowingText.h"

/// std::cout redirected into memory while the object lives; several threads may print at once,
/// and a test can wait for a text to appear. It needs no descriptors, so it works on every
/// platform, but it sees only what goes through std::cout.
class CoutCapture : private std::streambuf {
public:
    CoutCapture() : mSaved(std::cout.rdbuf(this)) {}
    ~CoutCapture() override { std::cout.rdbuf(mSaved); }

    CoutCapture(const CoutCapture&) = delete;
    CoutCapture& operator=(const CoutCapture&) = delete;

    /// Waits until the captured text holds `text`.
    bool WaitFor(const std::string& text, std::chrono::milliseconds limit) {
        return mText.WaitFor(text, limit);
    }

    std::string Text() { return mText.Text(); }

private:
    std::streambuf* mSaved;
    GrowingText mText;

    // Without a buffer of its own, every write arrives here.
    std::streamsize xsputn(const char* text, std::streamsize count) override {
        mText.Append(text, static_cast<std::size_t>(count));
        return count;
    }

    int_type overflow(int_type character) override {
        if (traits_type::eq_int_type(character, traits_type::eof())) {
            return traits_type::not_eof(character);
        }
        const char text = traits_type::to_char_type(character);
        xsputn(&text, 1);
        return character;
    }
};
