// The formatting operations of the trace: each builds one text into a buffer
// of a size fixed by its inputs and hands it to WriteTrace.
//
// Formats are expanded here rather than by printf, so a format and its
// arguments can never disagree into undefined behaviour.  Recognised: "%s"
// (narrow text), "%S" (wide text, one narrow character per wide character:
// codes up to 0xFF as that byte, others as '?'), "%u" and "%lu" (unsigned),
// "%d" (signed) and "%%".  Any other '%' is copied unchanged, as is a
// conversion left without an argument; an argument of another kind than its
// conversion is written as what it is.  A null text counts as empty.  The
// text never outgrows its buffer: what does not fit is cut.  When the heap
// buffer cannot be allocated the text is dropped: the trace is diagnosis
// only and nothing may fail because of it.
#include <cstring>
#include <cwchar>
#include <initializer_list>
#include <memory>
#include <new>

#include "trace/trace.h"

namespace vornix {

namespace {

// Room for the digits of a number, in the buffer sizes below.
constexpr std::size_t kUShortRoom = 6;  // "65535" and the terminator
constexpr std::size_t kIntRoom = 11;    // "-2147483648" replaces "%d", terminator
constexpr std::size_t kLongRoom = 20;
constexpr std::size_t kUByteTextSize = 8;
constexpr std::size_t kULongTextSize = 14;
constexpr std::size_t kIntTextSize = 20;
constexpr char kUnconvertibleWide = '?';
constexpr std::uint32_t kLastNarrowCode = 0xFF;

// One argument of a trace text.
struct TraceArgument {
    enum class Kind { Text, WideText, Unsigned, Signed };
    Kind kind;
    const char* text = nullptr;
    const wchar_t* wideText = nullptr;
    unsigned long long unsignedValue = 0;
    long long signedValue = 0;
};

TraceArgument Text(const char* text) {
    TraceArgument argument{TraceArgument::Kind::Text};
    argument.text = text;
    return argument;
}

TraceArgument WideText(const wchar_t* text) {
    TraceArgument argument{TraceArgument::Kind::WideText};
    argument.wideText = text;
    return argument;
}

TraceArgument Unsigned(unsigned long long value) {
    TraceArgument argument{TraceArgument::Kind::Unsigned};
    argument.unsignedValue = value;
    return argument;
}

TraceArgument Signed(long long value) {
    TraceArgument argument{TraceArgument::Kind::Signed};
    argument.signedValue = value;
    return argument;
}

std::size_t Length(const char* text) {
    return text != nullptr ? std::strlen(text) : 0;
}
std::size_t Length(const wchar_t* text) {
    return text != nullptr ? std::wcslen(text) : 0;
}

// Writes characters into a buffer of fixed size; never past its end.
class TextWriter {
public:
    TextWriter(char* buffer, std::size_t size) : buffer_(buffer), size_(size) {}

    void put(char c) {
        if (length_ + 1 < size_) buffer_[length_++] = c;
    }
    void put(const char* text) {
        for (; text != nullptr && *text != '\0'; ++text)
            put(*text);
    }
    void put(const wchar_t* text) {
        for (; text != nullptr && *text != L'\0'; ++text) {
            const auto code = static_cast<std::uint32_t>(*text);
            put(code <= kLastNarrowCode ? static_cast<char>(code) : kUnconvertibleWide);
        }
    }
    void put(unsigned long long value) {
        char digits[24];
        std::size_t count = 0;
        do {
            digits[count++] = static_cast<char>('0' + value % 10);
            value /= 10;
        } while (value != 0);
        while (count > 0)
            put(digits[--count]);
    }
    void put(long long value) {
        if (value < 0) {
            put('-');
            // Negate in unsigned arithmetic: the lowest value has no positive twin.
            put(0ULL - static_cast<unsigned long long>(value));
        } else {
            put(static_cast<unsigned long long>(value));
        }
    }
    void put(const TraceArgument& argument) {
        switch (argument.kind) {
            case TraceArgument::Kind::Text:
                put(argument.text);
                break;
            case TraceArgument::Kind::WideText:
                put(argument.wideText);
                break;
            case TraceArgument::Kind::Unsigned:
                put(argument.unsignedValue);
                break;
            case TraceArgument::Kind::Signed:
                put(argument.signedValue);
                break;
        }
    }

    const char* finish() {
        buffer_[length_] = '\0';
        return buffer_;
    }

private:
    char* buffer_;
    std::size_t size_;
    std::size_t length_ = 0;
};

// Length of the conversion at format ("%s", "%lu", ...), 0 when there is none.
std::size_t ConversionLength(const char* format) {
    static constexpr const char* kConversions[] = {"%s", "%S", "%u", "%lu", "%d"};
    for (const char* conversion : kConversions) {
        const std::size_t length = std::strlen(conversion);
        if (std::strncmp(format, conversion, length) == 0) return length;
    }
    return 0;
}

// Writes format with its conversions replaced by arguments, in order.
void Expand(TextWriter& out, const char* format, std::initializer_list<TraceArgument> arguments) {
    const TraceArgument* next = arguments.begin();
    for (const char* at = format; at != nullptr && *at != '\0';) {
        if (at[0] == '%' && at[1] == '%') {
            out.put('%');
            at += 2;
            continue;
        }
        const std::size_t conversion = ConversionLength(at);
        if (conversion != 0 && next != arguments.end()) {
            out.put(*next++);
            at += conversion;
            continue;
        }
        out.put(*at++);
    }
}

// Builds the text in a heap buffer of size bytes, traces it and frees it.
void TraceBuiltOnHeap(std::size_t size, const char* format,
                      std::initializer_list<TraceArgument> arguments) {
    std::unique_ptr<char[]> buffer(new (std::nothrow) char[size]);
    if (!buffer) return;
    TextWriter out(buffer.get(), size);
    Expand(out, format, arguments);
    WriteTrace(out.finish());
}

// Builds the text in a fixed buffer of Size bytes and traces it.
template <std::size_t Size>
void TraceBuiltInPlace(const char* format, std::initializer_list<TraceArgument> arguments) {
    char buffer[Size];
    TextWriter out(buffer, Size);
    Expand(out, format, arguments);
    WriteTrace(out.finish());
}

}  // namespace

void TraceFormatString(const char* format, const char* value) {
    TraceBuiltOnHeap(Length(format) + Length(value) + 1, format, {Text(value)});
}

void TraceWideString(const wchar_t* text) {
    TraceBuiltOnHeap(Length(text) + 1, "%S", {WideText(text)});
}

void TraceFormatWideString(const char* format, const wchar_t* text) {
    TraceBuiltOnHeap(Length(format) + Length(text) + 1, format, {WideText(text)});
}

void TraceFormatStringUShort(const char* format, const char* text, std::uint16_t number) {
    TraceBuiltOnHeap(Length(format) + Length(text) + kUShortRoom, format,
                     {Text(text), Unsigned(number)});
}

void TraceFormatTwoStrings(const char* format, const char* first, const char* second) {
    TraceBuiltOnHeap(Length(format) + Length(first) + Length(second) + 1, format,
                     {Text(first), Text(second)});
}

void TraceFormatInt(const char* format, std::int32_t number) {
    TraceBuiltOnHeap(Length(format) + kIntRoom, format, {Signed(number)});
}

void TraceFormatLong(const char* format, std::int32_t number) {
    TraceBuiltOnHeap(Length(format) + kLongRoom, format, {Signed(number)});
}

void TraceUByte(std::uint8_t number) {
    TraceBuiltInPlace<kUByteTextSize>("%u\n", {Unsigned(number)});
}

void TraceULong(std::uint32_t number) {
    TraceBuiltInPlace<kULongTextSize>("'%lu'\n", {Unsigned(number)});
}

void TraceInt(std::int32_t number) {
    TraceBuiltInPlace<kIntTextSize>("'%d'\n", {Signed(number)});
}

}  // namespace vornix
