/*
 * Turns a text of action mnemonics into action bytes by encoding it twice. The text is first
 * parsed into instruction lines and a map from label to line index. One pass then encodes with no
 * labels known, to learn the offset of those lines, and a second encodes again with the real
 * targets. This works because a record's length does not depend on label values, so both passes
 * lay the lines out alike. Size and branch fields are written as zero words, queued, and patched
 * once the record's end is known.
 */
#include "tools/moviewriter/actions.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <map>
#include <sstream>

#include "core/script/opcodes.h"

namespace vexel::writer {

namespace {

using Bytes = std::vector<uint8_t>;

struct Line {
    int number = 0;
    std::string mnemonic;
    std::vector<std::string> args;
};

// Thrown while a line is encoded and caught in assembleActions, which puts the line number in
// front, so messages raised here leave it out.
struct Failure {
    std::string message;
};

// Splits at blanks and commas outside quotes; ";" starts a comment.
std::vector<std::string> tokenize(const std::string& line) {
    std::vector<std::string> tokens;
    std::string cur;
    bool quoted = false;
    for (size_t i = 0; i < line.size(); ++i) {
        char ch = line[i];
        // Quotes and backslashes stay in the token, because unquote and pushItem recognise a
        // string by them. A quote does not start a new token, so r1:"a, b" stays in one piece.
        if (quoted) {
            cur += ch;
            // The character after a backslash is taken along unseen, so an escaped quote does not
            // end the string.
            if (ch == '\\' && i + 1 < line.size()) cur += line[++i];
            else if (ch == '"') quoted = false;
            continue;
        }
        if (ch == ';') break;
        if (ch == '"') quoted = true;
        if (std::isspace(uint8_t(ch)) || ch == ',') {
            if (!cur.empty()) tokens.push_back(cur);
            cur.clear();
            continue;
        }
        cur += ch;
    }
    if (!cur.empty()) tokens.push_back(cur);
    return tokens;
}

// Strips the outer quotes and resolves escapes: \x41 gives the letter A, \n a newline, and another
// escaped character stands for itself. A token without both quotes is refused.
std::string unquote(const std::string& token) {
    if (token.size() < 2 || token.front() != '"' || token.back() != '"') throw Failure{"expected a string: " + token};
    std::string out;
    for (size_t i = 1; i + 1 < token.size(); ++i) {
        char ch = token[i];
        if (ch != '\\') {
            out += ch;
            continue;
        }
        char e = token[++i];
        if (e == 'x' && i + 2 < token.size()) {
            out += char(std::strtol(token.substr(i + 1, 2).c_str(), nullptr, 16));
            i += 2;
        } else if (e == 'n') {
            out += '\n';
        } else {
            out += e;
        }
    }
    return out;
}

// Base 0 lets the prefix choose the radix: 0x10 is 16, 010 is octal 8 and 10 is ten. Trailing
// characters are refused, but the range is not checked here; the writers below keep only the low
// bytes.
long long integer(const std::string& token) {
    char* end = nullptr;
    long long v = std::strtoll(token.c_str(), &end, 0);
    if (token.empty() || *end != 0) throw Failure{"expected a number: " + token};
    return v;
}

// Takes a quoted string of digit pairs, so "0102" gives the two bytes 1 and 2.
Bytes hexBytes(const std::string& token) {
    std::string digits = unquote(token);
    if (digits.size() % 2 != 0) throw Failure{"odd hex digits"};
    Bytes out;
    for (size_t i = 0; i < digits.size(); i += 2) {
        out.push_back(uint8_t(std::strtol(digits.substr(i, 2).c_str(), nullptr, 16)));
    }
    return out;
}

// Encodes one line at a time for one pass. It holds a reference to the label map, which must
// outlive it. With final false, unknown labels and out-of-range offsets are tolerated, since
// targets are not known yet; with final true they are errors.
class Encoder {
public:
    Encoder(const std::map<std::string, int32_t>& labels, bool final) : labels_(labels), final_(final) {}

    // Encodes one line at `offset`; returns the record bytes.
    Bytes encode(const Line& line, int32_t offset) {
        // These bytes go out bare, with no code or length added, unlike "raw", which builds a
        // record around its data.
        if (line.mnemonic == "bytes") return hexBytes(arg(line, 0));
        if (line.mnemonic == "raw") {
            Bytes data = line.args.size() > 1 ? hexBytes(line.args[1]) : Bytes();
            uint8_t code = uint8_t(integer(arg(line, 0)));
            if (code < 0x80 && !data.empty()) throw Failure{"codes below 0x80 carry no data"};
            return record(code, data, code >= 0x80);
        }
        int code = vexel::opcodeByName(line.mnemonic.c_str(), int(line.mnemonic.size()));
        if (code < 0) throw Failure{"unknown mnemonic " + line.mnemonic};
        Bytes data;
        // Field values count from the end of the record, and that end is known only after the
        // operands have been written. Hence the order: operands first, then next_, then patching.
        // A long record at offset 20 with 2 data bytes ends at 20 + 3 + 2 = 25.
        next_ = offset + (code >= 0x80 ? 3 : 1);
        operands(uint8_t(code), line, data);
        if (code >= 0x80) next_ = offset + 3 + int32_t(data.size());
        resolvePending(data);
        return record(uint8_t(code), data, code >= 0x80);
    }

private:
    // A two-byte field waiting for its value: where it sits in the record data, and the label or
    // "#n" that decides it.
    struct Pending {
        size_t at;
        std::string token;
        int32_t base;  // -1: relative to the end of the record
        bool isSigned;
        size_t baseFrom;  // index of an earlier pending whose target is the base, or npos
    };

    static const std::string& arg(const Line& line, size_t i) {
        if (i >= line.args.size()) throw Failure{"missing operand"};
        return line.args[i];
    }
    static void u8(Bytes& d, long long v) { d.push_back(uint8_t(v)); }
    // Low byte first: 0x1234 is written as 34 12.
    static void u16(Bytes& d, long long v) {
        d.push_back(uint8_t(v));
        d.push_back(uint8_t(v >> 8));
    }
    static void u32(Bytes& d, uint64_t v) {
        u16(d, static_cast<long long>(v & 0xFFFF));
        u16(d, static_cast<long long>((v >> 16) & 0xFFFF));
    }
    static void str(Bytes& d, const std::string& token) {
        std::string s = unquote(token);
        d.insert(d.end(), s.begin(), s.end());
        d.push_back(0);
    }
    // Codes from 0x80 up carry a two-byte data length and the data; lower ones are a single byte.
    // So raw 0x97 "0102" becomes 97 02 00 01 02.
    static Bytes record(uint8_t code, const Bytes& data, bool long_) {
        Bytes out{code};
        if (long_) {
            u16(out, static_cast<long long>(data.size()));
            out.insert(out.end(), data.begin(), data.end());
        }
        return out;
    }

    // A size or branch field: a label (relative to a base position) or "#n".
    void place(Bytes& d, const std::string& token, bool isSigned, size_t baseFrom = std::string::npos) {
        pending_.push_back({d.size(), token, -1, isSigned, baseFrom});
        u16(d, 0);
    }

    // Returns an absolute offset. "#n" counts from the base, so it works in both passes; a label
    // still unknown in the first pass yields the base itself, which makes the field 0 for now.
    int32_t target(const Pending& p, int32_t base) {
        if (p.token[0] == '#') return base + int32_t(integer(p.token.substr(1)));
        auto it = labels_.find(p.token);
        if (it == labels_.end()) {
            if (final_) throw Failure{"unknown label " + p.token};
            return base;
        }
        return it->second;
    }

    // Patches the queued fields in the order they were queued, as a field may use the target of an
    // earlier one as its base. A branch to a label at 10 from a record ending at 25 stores 10 - 25
    // = -15, bytes F1 FF. The queue is emptied at the end, so that the next record's indices start
    // from 0 again.
    void resolvePending(Bytes& d) {
        std::vector<int32_t> targets;
        for (const Pending& p : pending_) {
            int32_t base = p.baseFrom == std::string::npos ? next_ : targets[p.baseFrom];
            int32_t t = target(p, base);
            targets.push_back(t);
            int32_t v = t - base;
            // Branches may go backwards, from -32768 to 32767. Sizes run from 0 to 65535, so a
            // size label that lies before its base is refused.
            if (final_ && (p.isSigned ? (v < -32768 || v > 32767) : (v < 0 || v > 65535))) {
                throw Failure{"offset out of range: " + p.token};
            }
            d[p.at] = uint8_t(v);
            d[p.at + 1] = uint8_t(v >> 8);
        }
        pending_.clear();
    }

    // Writes a type byte and then the value. Prefixes pick the type where the plain spelling would
    // not: b: boolean byte, r: register, c: and C: constant index in one or two bytes, f: float,
    // d: double.
    void pushItem(Bytes& d, const std::string& t) {
        auto num = [&](size_t from) { return t.substr(from); };
        if (t[0] == '"') {
            u8(d, vexel::kPushString);
            str(d, t);
        } else if (t == "null") {
            u8(d, vexel::kPushNull);
        } else if (t == "undefined") {
            u8(d, vexel::kPushUndefined);
        } else if (t == "true" || t == "false") {
            u8(d, vexel::kPushBoolean);
            u8(d, t == "true");
        } else if (t.rfind("b:", 0) == 0) {
            u8(d, vexel::kPushBoolean);
            u8(d, integer(num(2)));
        } else if (t.rfind("r:", 0) == 0) {
            u8(d, vexel::kPushRegister);
            u8(d, integer(num(2)));
        } else if (t.rfind("c:", 0) == 0) {
            u8(d, vexel::kPushConstant8);
            u8(d, integer(num(2)));
        } else if (t.rfind("C:", 0) == 0) {
            u8(d, vexel::kPushConstant16);
            u16(d, integer(num(2)));
        } else if (t.rfind("f:", 0) == 0) {
            u8(d, vexel::kPushFloat);
            uint32_t bits;
            // After "f:0x" the digits are the bit pattern itself, so f:0x3FC00000 writes the same
            // bytes as f:1.5.
            if (t.rfind("f:0x", 0) == 0) {
                bits = uint32_t(std::strtoull(t.c_str() + 4, nullptr, 16));
            } else {
                float f = std::strtof(t.c_str() + 2, nullptr);
                std::memcpy(&bits, &f, 4);
            }
            u32(d, bits);
        } else {
            // Without a prefix, a point, an exponent letter or an "n" (as in nan or inf) makes the
            // number a double: 1.5 and 1e3 are doubles, 5 is an integer.
            bool isDouble = t.rfind("d:", 0) == 0 || t.find_first_of(".eEn") != std::string::npos;
            if (!isDouble) {
                u8(d, vexel::kPushInteger);
                u32(d, uint32_t(integer(t)));
                return;
            }
            std::string v = t.rfind("d:", 0) == 0 ? t.substr(2) : t;
            uint64_t bits;
            if (v.rfind("0x", 0) == 0) {
                bits = std::strtoull(v.c_str() + 2, nullptr, 16);
            } else {
                double x = std::strtod(v.c_str(), nullptr);
                std::memcpy(&bits, &x, 8);
            }
            u8(d, vexel::kPushDouble);
            // The high word goes first, though each word is itself low byte first: 1.0
            // (0x3FF0000000000000) becomes 00 00 F0 3F 00 00 00 00.
            u32(d, bits >> 32);
            u32(d, bits & 0xFFFFFFFFu);
        }
    }

    // The parameters are whatever stands between the fixed operands and the closing size. In the
    // second form, "f" 3 0x002A r1:"a" r2:"b" Lend has 6 operands, of which 3 are fixed and 1 is
    // the size, leaving 2 parameters. The body is not part of the record; it is the lines that
    // follow, up to the size label.
    void function(const Line& line, Bytes& d, bool form2) {
        str(d, arg(line, 0));
        size_t first = form2 ? 3 : 1;
        if (line.args.size() < first + 1) throw Failure{"missing function size"};
        size_t params = line.args.size() - first - 1;
        u16(d, static_cast<long long>(params));
        if (form2) {
            u8(d, integer(arg(line, 1)));
            u16(d, integer(arg(line, 2)));
        }
        for (size_t i = 0; i < params; ++i) {
            const std::string& p = line.args[first + i];
            if (form2) {
                // The first colon is the one after the register number, so colons inside the name
                // do no harm.
                size_t colon = p.find(':');
                if (p[0] != 'r' || colon == std::string::npos) throw Failure{"expected rN:\"name\": " + p};
                u8(d, integer(p.substr(1, colon - 1)));
                str(d, p.substr(colon + 1));
            } else {
                str(d, p);
            }
        }
        place(d, line.args.back(), false);
    }

    void operands(uint8_t code, const Line& line, Bytes& d) {
        using F = vexel::OperandFormat;
        switch (vexel::opcodeFormat(code)) {
            case F::None: return;
            case F::Frame16: u16(d, integer(arg(line, 0))); return;
            case F::Register8:
            case F::Byte8:
            case F::Skip8:
            case F::Flags8: u8(d, integer(arg(line, 0))); return;
            case F::GotoStack:
                u8(d, integer(arg(line, 0)));
                if (line.args.size() > 1) u16(d, integer(line.args[1]));
                return;
            case F::UrlPair: str(d, arg(line, 0)); str(d, arg(line, 1)); return;
            case F::Text: str(d, arg(line, 0)); return;
            case F::WaitFrame: u16(d, integer(arg(line, 0))); u8(d, integer(arg(line, 1))); return;
            case F::Pool:
                u16(d, static_cast<long long>(line.args.size()));
                for (const std::string& s : line.args) str(d, s);
                return;
            case F::Size16: place(d, arg(line, 0), false); return;
            case F::Branch16: place(d, arg(line, 0), true); return;
            case F::Push:
                for (const std::string& t : line.args) pushItem(d, t);
                return;
            case F::Function: function(line, d, false); return;
            case F::Function2: function(line, d, true); return;
            case F::Try: {
                long long flags = integer(arg(line, 0));
                u8(d, flags);
                // The three sizes come before the catch target in the record but after it in the
                // text, so their six bytes are reserved here and queued for patching below.
                size_t sizesAt = d.size();
                u16(d, 0);
                u16(d, 0);
                u16(d, 0);
                const std::string& target = arg(line, 1);
                if (flags & vexel::kTryCatchInRegister) u8(d, integer(target.substr(1)));
                else str(d, target);
                // The first size counts from the end of the record, the others from the previous
                // label. With the record ending at 20 and labels at 30, 45 and 50, the sizes are
                // 10, 15 and 5. The indices 0 and 1 are right because the queue is empty when the
                // line starts.
                for (int i = 0; i < 3; ++i) {
                    pending_.push_back({sizesAt + size_t(2 * i), arg(line, 2 + size_t(i)), -1, false,
                                        i == 0 ? std::string::npos : size_t(i - 1)});
                }
                return;
            }
        }
    }

    const std::map<std::string, int32_t>& labels_;
    bool final_;
    int32_t next_ = 0;
    std::vector<Pending> pending_;
};

bool isOffsetPrefix(const std::string& t) {
    return t.size() > 3 && t.rfind("0x", 0) == 0 && t.back() == ':';
}

// Collects instruction lines, and for each label the index of the next instruction. A label after
// the last instruction gets the index lines.size(), one past the end. Blank and comment lines
// yield no entry but still count in the number used for errors.
std::vector<Line> parse(const std::string& text, std::map<std::string, std::vector<size_t>>& labelAt) {
    std::vector<Line> lines;
    std::istringstream in(text);
    std::string raw;
    int number = 0;
    while (std::getline(in, raw)) {
        ++number;
        std::vector<std::string> tokens = tokenize(raw);
        size_t i = 0;
        // Several labels and an offset prefix may precede one mnemonic; offset prefixes are
        // dropped.
        while (i < tokens.size() && tokens[i].back() == ':' &&
               (isOffsetPrefix(tokens[i]) || std::isalpha(uint8_t(tokens[i][0])) || tokens[i][0] == '_')) {
            if (!isOffsetPrefix(tokens[i])) {
                labelAt[tokens[i].substr(0, tokens[i].size() - 1)].push_back(lines.size());
            }
            ++i;
        }
        if (i == tokens.size()) continue;
        Line line;
        line.number = number;
        line.mnemonic = tokens[i];
        line.args.assign(tokens.begin() + long(i) + 1, tokens.end());
        lines.push_back(std::move(line));
    }
    return lines;
}

}  // namespace

AssembledActions assembleActions(const std::string& text) {
    AssembledActions result;
    std::map<std::string, std::vector<size_t>> labelLines;
    std::vector<Line> lines = parse(text, labelLines);
    std::map<std::string, int32_t> labels;
    const Line* current = nullptr;
    try {
        for (int pass = 0; pass < 2; ++pass) {
            Encoder encoder(labels, pass == 1);
            std::vector<int32_t> offsets;
            Bytes out;
            for (const Line& line : lines) {
                current = &line;
                offsets.push_back(int32_t(out.size()));
                Bytes b = encoder.encode(line, int32_t(out.size()));
                out.insert(out.end(), b.begin(), b.end());
            }
            // One extra entry, the total size, gives labels at the end of the text a valid offset.
            offsets.push_back(int32_t(out.size()));
            // When a label is defined more than once, the first definition wins.
            for (const auto& [name, at] : labelLines) labels[name] = offsets[at.front()];
            result.bytes = std::move(out);
        }
        result.ok = true;
    } catch (const Failure& f) {
        // A failure in the second pass would otherwise leave the first pass's bytes, with their
        // unresolved fields, in the result.
        result.bytes.clear();
        result.error = "line " + std::to_string(current != nullptr ? current->number : 0) + ": " + f.message;
    }
    return result;
}

// An empty text assembles successfully to no bytes, so an empty result alone does not prove an
// error; assembleActions tells the two apart.
std::vector<uint8_t> actionBytes(const std::string& text) {
    AssembledActions a = assembleActions(text);
    return a.ok ? a.bytes : std::vector<uint8_t>();
}

}  // namespace vexel::writer
