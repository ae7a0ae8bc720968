#include "server/LogText.h"

#include <algorithm>
#include <cstring>

#include "platform/CodePage.h"

namespace orvane {
namespace {

// A unit past ASCII in UTF-8's two- or three-byte pattern.
void EncodeWideUnit(char16_t unit, std::string& bytes) {
    if (unit < 0x800) {
        bytes += static_cast<char>(0xC0 | (unit >> 6));
        bytes += static_cast<char>(0x80 | (unit & 0x3F));
    } else {
        bytes += static_cast<char>(0xE0 | (unit >> 12));
        bytes += static_cast<char>(0x80 | ((unit >> 6) & 0x3F));
        bytes += static_cast<char>(0x80 | (unit & 0x3F));
    }
}

// Every UTF-16 unit on its own, in UTF-8's byte patterns: any text round-trips, lone
// surrogates included, and ASCII takes one byte. Access lines are nearly all ASCII, so runs
// of it are copied in one step rather than byte by byte.
void Encode(std::u16string_view text, std::string& bytes) {
    for (size_t i = 0; i < text.size();) {
        size_t asciiEnd = i;
        while (asciiEnd < text.size() && IsAscii(text[asciiEnd])) ++asciiEnd;
        if (asciiEnd == i) {
            EncodeWideUnit(text[i++], bytes);
            continue;
        }
        const size_t at = bytes.size();
        bytes.resize(at + (asciiEnd - i));
        std::copy(text.begin() + i, text.begin() + asciiEnd, bytes.begin() + at);
        i = asciiEnd;
    }
}

void Decode(std::string_view bytes, std::u16string& text) {
    for (size_t i = 0; i < bytes.size();) {
        const auto lead = static_cast<unsigned char>(bytes[i]);
        auto next = [&](size_t k) { return static_cast<char16_t>(bytes[i + k] & 0x3F); };
        if (lead < 0x80) {
            text += static_cast<char16_t>(lead);
            i += 1;
        } else if (lead < 0xE0) {
            text += static_cast<char16_t>(((lead & 0x1F) << 6) | next(1));
            i += 2;
        } else {
            text += static_cast<char16_t>(((lead & 0x0F) << 12) | (next(1) << 6) | next(2));
            i += 3;
        }
    }
}

}  // namespace

void LogText::Append(std::u16string_view text) {
    if (!AppendAsciiLine(text)) {
        size_t start = 0;
        while (start < text.size()) {
            size_t end = text.find(u'\n', start);
            end = end == std::u16string_view::npos ? text.size() : end + 1;
            AppendPiece(text.substr(start, end - start));
            start = end;
        }
    }
    while (lineCount > lineLimit) DropOldestLine();
}

LogText::Block& LogText::BlockForNewLine() {
    if (blocks.empty() || blocks.back().starts.size() == kLinesPerBlock) {
        if (!blocks.empty()) blocks.back().bytes.shrink_to_fit();
        blocks.emplace_back().starts.reserve(kLinesPerBlock);
    }
    return blocks.back();
}

bool LogText::AppendAsciiLine(std::u16string_view text) {
    if (text.empty() || text.back() != u'\n') return false;
    Block& block = lastLineOpen ? blocks.back() : BlockForNewLine();
    const size_t at = block.bytes.size();
    block.bytes.resize(at + text.size());
    // Narrowed as it is looked at; an earlier line end is then looked for in the narrow
    // bytes, where memchr is quick.
    char* const first = block.bytes.data() + at;
    if (!NarrowIfAscii(text, first) || std::memchr(first, '\n', text.size() - 1) != nullptr) {
        block.bytes.resize(at);
        return false;
    }
    if (!lastLineOpen) {
        block.starts.push_back(static_cast<uint32_t>(at));
        ++lineCount;
    }
    lastLineOpen = false;
    return true;
}

void LogText::AppendPiece(std::u16string_view piece) {
    // A fragment without its line end continues on the next append's first line.
    if (!lastLineOpen) {
        Block& block = BlockForNewLine();
        block.starts.push_back(static_cast<uint32_t>(block.bytes.size()));
        ++lineCount;
    }
    Encode(piece, blocks.back().bytes);
    lastLineOpen = piece.back() != u'\n';
}

void LogText::DropOldestLine() {
    --lineCount;
    ++droppedLines;
    if (++frontDropped == kLinesPerBlock || lineCount == 0) {
        blocks.pop_front();
        frontDropped = 0;
        if (lineCount == 0) lastLineOpen = false;
    }
}

void LogText::AppendLineText(size_t index, std::u16string& text) const {
    const size_t number = frontDropped + index;
    const Block& block = blocks[number / kLinesPerBlock];
    const size_t slot = number % kLinesPerBlock;
    const size_t begin = block.starts[slot];
    const size_t end = slot + 1 < block.starts.size() ? block.starts[slot + 1] : block.bytes.size();
    Decode(std::string_view(block.bytes).substr(begin, end - begin), text);
}

std::u16string LogText::Line(size_t index) const {
    std::u16string line;
    if (index < lineCount) AppendLineText(index, line);
    return line;
}

std::u16string LogText::Text() const {
    size_t total = 0;
    for (const Block& block : blocks) total += block.bytes.size();
    std::u16string text;
    text.reserve(total);  // exact for ASCII, an upper bound otherwise
    for (size_t i = 0; i < lineCount; ++i) AppendLineText(i, text);
    return text;
}

}  // namespace orvane
