#include "core/script/disassembler.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <set>
#include <vector>

#include "core/script/opcodes.h"

namespace vexel {

namespace {

struct Record {
    int32_t offset;
    uint8_t code;
    const uint8_t* data;
    int32_t length;
    int32_t next;
};

// Strict operand reader: any inconsistency marks the record for the raw form.
struct Strict {
    const uint8_t* p;
    int32_t n;
    int32_t pos = 0;
    bool bad = false;
    uint32_t u8() {
        if (pos + 1 > n) return bad = true, 0;
        return p[pos++];
    }
    uint32_t u16() {
        if (pos + 2 > n) return bad = true, 0;
        uint32_t v = p[pos] | p[pos + 1] << 8;
        pos += 2;
        return v;
    }
    uint32_t u32() {
        uint32_t lo = u16();
        return lo | u16() << 16;
    }
    std::string str() {
        const void* end = pos < n ? std::memchr(p + pos, 0, size_t(n - pos)) : nullptr;
        if (end == nullptr) return bad = true, std::string();
        std::string s(reinterpret_cast<const char*>(p + pos));
        pos += int32_t(s.size()) + 1;
        return s;
    }
    bool done() const { return !bad && pos == n; }
};

std::string quote(const std::string& s) {
    std::string out = "\"";
    for (unsigned char ch : s) {
        if (ch == '"' || ch == '\\') {
            out += '\\';
            out += char(ch);
        } else if (ch < 0x20 || ch >= 0x7F) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\x%02X", ch);
            out += buf;
        } else {
            out += char(ch);
        }
    }
    return out + "\"";
}

std::string hex(const uint8_t* p, int32_t n) {
    std::string out = "\"";
    char buf[4];
    for (int32_t i = 0; i < n; ++i) {
        std::snprintf(buf, sizeof buf, "%02x", p[i]);
        out += buf;
    }
    return out + "\"";
}

std::vector<Record> scan(const uint8_t* bytes, int32_t length, int32_t& tail) {
    std::vector<Record> records;
    int32_t pc = 0;
    while (pc < length) {
        uint8_t code = bytes[pc];
        int32_t dataLength = 0, start = pc + 1;
        if (code >= 0x80) {
            if (pc + 3 > length) break;
            dataLength = bytes[pc + 1] | bytes[pc + 2] << 8;
            start = pc + 3;
            if (start + dataLength > length) break;
        }
        records.push_back({pc, code, bytes + start, dataLength, start + dataLength});
        pc = start + dataLength;
    }
    tail = pc;
    return records;
}

class Writer {
public:
    Writer(const std::vector<Record>& records, int32_t end) : end_(end) {
        for (const Record& r : records) boundaries_.insert(r.offset);
        boundaries_.insert(end);
    }
    // A position as a label when it starts a record (or is the end), else as a size/offset.
    std::string place(int32_t target, int32_t base) {
        if (boundaries_.count(target)) {
            labels_.insert(target);
            return label(target);
        }
        char buf[24];
        std::snprintf(buf, sizeof buf, "#%+d", target - base);
        return buf;
    }
    static std::string label(int32_t at) {
        char buf[16];
        std::snprintf(buf, sizeof buf, "L%04X", at);
        return buf;
    }
    std::set<int32_t> labels_;

private:
    std::set<int32_t> boundaries_;
    int32_t end_;
};

std::string number(const char* prefix, double d, uint64_t bits, bool isFloat) {
    char buf[48];
    if (std::isfinite(d)) std::snprintf(buf, sizeof buf, isFloat ? "%s%.9g" : "%s%.17g", prefix, d);
    else std::snprintf(buf, sizeof buf, "%s0x%llx", prefix, static_cast<unsigned long long>(bits));
    return buf;
}

bool pushText(Strict& s, std::string& out) {
    while (!s.bad && s.pos < s.n) {
        if (!out.empty()) out += ", ";
        uint32_t type = s.u8();
        switch (type) {
            case kPushString: out += quote(s.str()); break;
            case kPushFloat: {
                uint32_t bits = s.u32();
                float f;
                std::memcpy(&f, &bits, 4);
                out += number("f:", f, bits, true);
                break;
            }
            case kPushNull: out += "null"; break;
            case kPushUndefined: out += "undefined"; break;
            case kPushRegister: out += "r:" + std::to_string(s.u8()); break;
            case kPushBoolean: {
                uint32_t b = s.u8();
                out += b == 0 ? "false" : b == 1 ? "true" : "b:" + std::to_string(b);
                break;
            }
            case kPushDouble: {
                uint64_t bits = uint64_t(s.u32()) << 32;
                bits |= s.u32();
                double d;
                std::memcpy(&d, &bits, 8);
                out += number("d:", d, bits, false);
                break;
            }
            case kPushInteger: out += std::to_string(int32_t(s.u32())); break;
            case kPushConstant8: out += "c:" + std::to_string(s.u8()); break;
            case kPushConstant16: out += "C:" + std::to_string(s.u16()); break;
            default: return false;
        }
    }
    return s.done();
}

// The operand text of a record, or false when it needs the raw form.
bool operands(const Record& r, Writer& w, std::string& out) {
    Strict s{r.data, r.length};
    char buf[48];
    switch (opcodeFormat(r.code)) {
        case OperandFormat::None: return r.length == 0;
        case OperandFormat::Frame16:
        case OperandFormat::Register8:
        case OperandFormat::Byte8:
        case OperandFormat::Skip8:
            out = std::to_string(opcodeFormat(r.code) == OperandFormat::Frame16 ? s.u16() : s.u8());
            return s.done();
        case OperandFormat::Flags8:
            std::snprintf(buf, sizeof buf, "0x%02X", s.u8());
            out = buf;
            return s.done();
        case OperandFormat::GotoStack: {
            uint32_t flags = s.u8();
            std::snprintf(buf, sizeof buf, "0x%02X", flags);
            out = buf;
            if (flags & 2) out += " " + std::to_string(s.u16());
            return s.done();
        }
        case OperandFormat::UrlPair: {
            std::string url = s.str();
            out = quote(url) + " " + quote(s.str());
            return s.done();
        }
        case OperandFormat::Text: out = quote(s.str()); return s.done();
        case OperandFormat::WaitFrame: {
            uint32_t frame = s.u16();
            out = std::to_string(frame) + " " + std::to_string(s.u8());
            return s.done();
        }
        case OperandFormat::Pool: {
            uint32_t count = s.u16();
            for (uint32_t i = 0; i < count && !s.bad; ++i) out += (i ? " " : "") + quote(s.str());
            return s.done();
        }
        case OperandFormat::Size16: out = w.place(r.next + int32_t(s.u16()), r.next); return s.done();
        case OperandFormat::Branch16: out = w.place(r.next + int16_t(s.u16()), r.next); return s.done();
        case OperandFormat::Push: return pushText(s, out);
        case OperandFormat::Function:
        case OperandFormat::Function2: {
            bool form2 = opcodeFormat(r.code) == OperandFormat::Function2;
            out = quote(s.str());
            uint32_t count = s.u16();
            if (form2) {
                uint32_t regs = s.u8();
                std::snprintf(buf, sizeof buf, " %u 0x%04X", regs, s.u16());
                out += buf;
            }
            for (uint32_t i = 0; i < count && !s.bad; ++i) {
                std::string reg = form2 ? "r" + std::to_string(s.u8()) + ":" : "";
                out += " " + reg + quote(s.str());
            }
            out += " " + w.place(r.next + int32_t(s.u16()), r.next);
            return s.done();
        }
        case OperandFormat::Try: {
            uint32_t flags = s.u8();
            int32_t t = s.u16(), c = s.u16(), f = s.u16();
            std::snprintf(buf, sizeof buf, "0x%02X ", flags);
            out = buf;
            out += (flags & kTryCatchInRegister) ? "r" + std::to_string(s.u8()) : quote(s.str());
            out += " " + w.place(r.next + t, r.next);
            out += " " + w.place(r.next + t + c, r.next + t);
            out += " " + w.place(r.next + t + c + f, r.next + t + c);
            return s.done();
        }
    }
    return false;
}

}  // namespace

std::string disassembleActions(const uint8_t* bytes, int32_t length) {
    if (bytes == nullptr || length <= 0) return {};
    int32_t tail = 0;
    std::vector<Record> records = scan(bytes, length, tail);
    Writer w(records, tail);
    std::vector<std::string> lines;
    for (const Record& r : records) {
        std::string text;
        const char* name = opcodeName(r.code);
        char head[24];
        std::snprintf(head, sizeof head, "0x%04X: ", r.offset);
        if (name != nullptr && operands(r, w, text)) {
            lines.push_back(head + std::string(name) + (text.empty() ? "" : " " + text));
        } else {
            std::snprintf(head + std::strlen(head), 16, "raw 0x%02X", r.code);
            lines.push_back(head + (r.code >= 0x80 ? " " + hex(r.data, r.length) : std::string()));
        }
    }
    std::string out;
    for (size_t i = 0; i < records.size(); ++i) {
        if (w.labels_.count(records[i].offset)) out += Writer::label(records[i].offset) + ":\n";
        out += lines[i] + "\n";
    }
    if (w.labels_.count(tail)) out += Writer::label(tail) + ":\n";
    if (tail < length) out += "bytes " + hex(bytes + tail, length - tail) + "\n";
    return out;
}

}  // namespace vexel
