/*
 * Reads VST preset files into a soundState and writes them back, single programs and banks alike,
 * holding either parameter values or the plugin's own chunk. read picks the path by the third
 * field of the file; readBank then hands each program to readProgram, because a bank of parameters
 * is a header followed by whole program files. Parsing works on a body cut to the size its header
 * states, and counts are checked against the bytes left before they size or drive anything. write
 * appends to one vector and fills in each size field once the length is known.
 */
#include "vsthost/vstPresetFile.h"

#include "platform/byteOrder.h"

#include <cstring>

namespace kelvanorix::vstPresetFile {

namespace {

// Seven 32-bit fields make 28 bytes, and the name adds 28.
constexpr std::size_t programHeader = 56; // up to the parameters or the chunk's size
// Eight 32-bit fields make 32 bytes; the other 124 are skipped when read and zero when written.
constexpr std::size_t bankHeader = 156;
constexpr std::size_t nameBytes = 28;

// Reads big-endian fields from a span of bytes, never past its end: a read beyond it fails the
// reader for good and answers 0.
class fieldReader {
public:
    explicit fieldReader(std::string_view bytes) : bytes(bytes) {}

    std::uint32_t u32() {
        if (!has(4))
            return 0;
        // Unsigned bytes, widened before the shift: a signed char of 0x80 or more would spread its
        // sign over the upper bits. The bytes 0, 0, 1, 2 give 258.
        const auto* p = reinterpret_cast<const unsigned char*>(bytes.data() + at);
        at += 4;
        return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 |
               p[3];
    }
    std::int32_t i32() { return static_cast<std::int32_t>(u32()); }
    std::string_view take(std::size_t n) {
        if (!has(n))
            return {};
        const std::string_view part = bytes.substr(at, n);
        at += n;
        return part;
    }
    bool has(std::size_t n) {
        // Compares with what is left instead of adding n to at, which could overflow. at never
        // passes the size, so the subtraction cannot wrap. As ok never recovers, callers can read
        // a run of fields and test fine() once.
        ok = ok && n <= bytes.size() - at;
        return ok;
    }
    std::size_t left() const { return bytes.size() - at; }
    bool fine() const { return ok; }

private:
    std::string_view bytes;
    std::size_t at = 0;
    bool ok = true;
};

// magic must have at least four characters. "CcnK" becomes 0x43636E4B, the number u32 gives for
// the same bytes.
bool isMagic(std::uint32_t value, const char* magic) {
    const auto* m = reinterpret_cast<const unsigned char*>(magic);
    return value == (std::uint32_t{m[0]} << 24 | std::uint32_t{m[1]} << 16 |
                     std::uint32_t{m[2]} << 8 | m[3]);
}

std::string nameFrom(std::string_view field) {
    // Without a zero in the field, find gives npos and min turns it into the field's size, so a
    // name that fills the field is taken whole.
    return std::string(field.substr(0, std::min(field.find('\0'), field.size())));
}

// The part of bytes that the header's size says belongs to the file, or an error.
std::optional<std::string_view> sizedBody(std::string_view bytes, std::string& error) {
    fieldReader header(bytes);
    const std::uint32_t magic = header.u32();
    const std::uint32_t size = header.u32();
    if (!header.fine() || !isMagic(magic, "CcnK")) {
        error = "it is not a VST preset file (it does not begin with \"CcnK\")";
        return std::nullopt;
    }
    if (size > header.left()) {
        error = "the file is cut short: it says " + std::to_string(size) + " bytes follow, and " +
                std::to_string(header.left()) + " do";
        return std::nullopt;
    }
    // The stated size leaves out the first two fields, hence the 8: a size of 48 gives a body of
    // 56 bytes. Bytes after it are dropped, which lets readBank pass everything from one program
    // to the end of the bank.
    return bytes.substr(0, 8 + std::size_t{size});
}

// The plugin's own data, a size and as many bytes, into sound; false (with error) when the size
// runs past the end of the file.
bool readChunk(fieldReader& in, soundState& sound, std::string& error) {
    const std::uint32_t size = in.u32();
    // fine() catches a file that ends before the size field itself; size is then 0 and would pass
    // the second test.
    if (!in.fine() || size > in.left()) {
        error = "its chunk of " + std::to_string(size) + " bytes runs past the end of the file";
        return false;
    }
    const std::string_view data = in.take(size);
    sound.opaque = true;
    sound.chunk.assign(data.begin(), data.end());
    return true;
}

// A program file at the start of bytes: the program's sound, the file's header in into, and in
// used how many bytes the file takes.
std::optional<programSound> readProgram(std::string_view bytes, soundState& into, std::size_t& used,
                                        std::string& error) {
    const std::optional<std::string_view> body = sizedBody(bytes, error);
    if (!body)
        return std::nullopt;
    // Taken from the stated size, not from what is parsed below, so a bank finds its next program
    // even if this one has bytes left over.
    used = body->size();
    fieldReader in(*body);
    // Steps over the two fields that sizedBody has already checked.
    in.take(8);
    const std::uint32_t magic = in.u32();
    in.u32(); // the format's version: every one reads alike
    into.pluginId = in.i32();
    into.pluginVersion = in.i32();
    const std::int32_t parameters = in.i32();
    programSound sound;
    sound.name = nameFrom(in.take(nameBytes));
    // One test covers all the header reads above, since a failed read makes the later ones fail
    // too.
    if (!in.fine()) {
        error = "the file is cut short inside its header";
        return std::nullopt;
    }
    if (parameters < 0) {
        error = "it counts " + std::to_string(parameters) + " parameters";
        return std::nullopt;
    }
    // Kept for a chunk as well: such a program has no parameter list, and write takes the count
    // from here.
    into.parameterCount = parameters;
    if (isMagic(magic, "FPCh"))
        return readChunk(in, into, error) ? std::optional(std::move(sound)) : std::nullopt;
    if (!isMagic(magic, "FxCk")) {
        error = "it is not a program file (\"FxCk\" or \"FPCh\") where one belongs";
        return std::nullopt;
    }
    // Tested before reserve, so a false count cannot ask for huge memory. Dividing avoids an
    // overflow in the product: 100 bytes left allow 25 parameters.
    if (static_cast<std::size_t>(parameters) > in.left() / 4) {
        error = "its " + std::to_string(parameters) + " parameters run past the end of the file";
        return std::nullopt;
    }
    sound.parameters.reserve(static_cast<std::size_t>(parameters));
    for (std::int32_t i = 0; i < parameters; ++i)
        sound.parameters.push_back(floatFromBits(in.u32()));
    return sound;
}

std::optional<soundState> readBank(std::string_view bytes, std::string& error) {
    const std::optional<std::string_view> body = sizedBody(bytes, error);
    if (!body)
        return std::nullopt;
    soundState bank;
    bank.bank = true;
    fieldReader in(*body);
    in.take(8);
    const std::uint32_t magic = in.u32();
    const std::uint32_t version = in.u32();
    bank.pluginId = in.i32();
    bank.pluginVersion = in.i32();
    const std::int32_t programs = in.i32();
    const std::int32_t current = in.i32(); // only version 2 and later say which is current
    in.take(bankHeader - 32);
    if (!in.fine()) {
        error = "the file is cut short inside its header";
        return std::nullopt;
    }
    if (programs < 0) {
        error = "it counts " + std::to_string(programs) + " programs";
        return std::nullopt;
    }
    bank.programCount = programs;
    // An index outside the bank falls back to the first program: 5 in a bank of 4 gives 0.
    bank.currentProgram = version >= 2 && current >= 0 && current < programs ? current : 0;
    // read() sends only "FBCh" and "FxBk" here.
    if (isMagic(magic, "FBCh"))
        return readChunk(in, bank, error) ? std::optional(std::move(bank)) : std::nullopt;
    // Each program takes at least its own header, so 560 bytes left allow no more than 10. This
    // bounds the loop before it starts.
    if (static_cast<std::size_t>(programs) > in.left() / programHeader) {
        error = "its " + std::to_string(programs) + " programs run past the end of the file";
        return std::nullopt;
    }
    for (std::int32_t p = 0; p < programs; ++p) {
        soundState header;
        std::size_t used = 0;
        // Where the next program begins in the body: with 1000 bytes in all and 844 left, it is at
        // 156, right after the bank's header.
        const std::size_t start = body->size() - in.left();
        std::optional<programSound> program = readProgram(body->substr(start), header, used, error);
        // readProgram accepts chunks too and marks them in header.opaque, so a bank of parameters
        // has to turn them away here.
        if (!program || header.opaque) {
            error =
                "program " + std::to_string(p) + " of the bank: " +
                (program ? "it holds a chunk, where a bank of parameters holds parameters" : error);
            return std::nullopt;
        }
        // The first program sets the count that the others must match.
        if (!bank.programs.empty() && header.parameterCount != bank.parameterCount) {
            error = "program " + std::to_string(p) + " of the bank has " +
                    std::to_string(header.parameterCount) + " parameters, the first " +
                    std::to_string(bank.parameterCount);
            return std::nullopt;
        }
        bank.parameterCount = header.parameterCount;
        // Cannot fail: readProgram has checked used against these same remaining bytes.
        in.take(used);
        bank.programs.push_back(std::move(*program));
    }
    return bank;
}

void put32(std::vector<unsigned char>& out, std::uint32_t value) {
    // Highest byte first, the reverse of u32: 258 goes out as 0, 0, 1, 2.
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<unsigned char>(value >> shift));
}

void putMagic(std::vector<unsigned char>& out, const char* magic) {
    out.insert(out.end(), magic, magic + 4);
}

void putName(std::vector<unsigned char>& out, const std::string& name) {
    unsigned char field[nameBytes] = {};
    // Copies at most 27 bytes, so the field keeps a closing zero and a longer name is cut.
    std::memcpy(field, name.data(), std::min(name.size(), nameBytes - 1));
    out.insert(out.end(), field, field + nameBytes);
}

// Goes back to the size field of a file begun at start and fills it in.
void finish(std::vector<unsigned char>& out, std::size_t start) {
    // The size counts only what follows it, so the 8 bytes of magic and size are taken off: a
    // program with 2 parameters takes 64 bytes and states 56.
    const auto size = static_cast<std::uint32_t>(out.size() - start - 8);
    for (int i = 0; i < 4; ++i)
        out[start + 4 + static_cast<std::size_t>(i)] =
            static_cast<unsigned char>(size >> (24 - 8 * i));
}

void putChunk(std::vector<unsigned char>& out, const std::vector<unsigned char>& chunk) {
    put32(out, static_cast<std::uint32_t>(chunk.size()));
    out.insert(out.end(), chunk.begin(), chunk.end());
}

void writeProgram(std::vector<unsigned char>& out, const soundState& sound,
                  const programSound& program, bool opaque) {
    const std::size_t start = out.size();
    putMagic(out, "CcnK");
    // Holds the place of the size, which finish fills in when the rest is written.
    put32(out, 0);
    putMagic(out, opaque ? "FPCh" : "FxCk");
    put32(out, 1);
    put32(out, static_cast<std::uint32_t>(sound.pluginId));
    put32(out, static_cast<std::uint32_t>(sound.pluginVersion));
    // Without a chunk the count comes from the list itself, so it matches the values written
    // below.
    put32(out, static_cast<std::uint32_t>(
                   opaque ? sound.parameterCount
                          : static_cast<std::int32_t>(program.parameters.size())));
    putName(out, program.name);
    if (opaque)
        putChunk(out, sound.chunk);
    else
        for (const float value : program.parameters)
            put32(out, floatBits(value));
    finish(out, start);
}

} // namespace

std::optional<soundState> read(std::string_view bytes, std::string& error) {
    fieldReader peek(bytes);
    peek.take(8);
    const std::uint32_t magic = peek.u32();
    // A file too short for a third field goes on to readProgram, which gives the error text.
    if (peek.fine() && (isMagic(magic, "FxBk") || isMagic(magic, "FBCh")))
        return readBank(bytes, error);
    soundState sound;
    std::size_t used = 0;
    std::optional<programSound> program = readProgram(bytes, sound, used, error);
    if (!program)
        return std::nullopt;
    sound.programs.push_back(std::move(*program));
    return sound;
}

std::vector<unsigned char> write(const soundState& sound) {
    std::vector<unsigned char> out;
    // A sound without programs still needs a name field, and this gives it an empty one.
    static const programSound unnamed;
    if (!sound.bank) {
        writeProgram(out, sound, sound.programs.empty() ? unnamed : sound.programs.front(),
                     sound.opaque);
        return out;
    }
    putMagic(out, "CcnK");
    put32(out, 0);
    putMagic(out, sound.opaque ? "FBCh" : "FxBk");
    // Version 2, because the current program is written below and readBank ignores that field in
    // older versions.
    put32(out, 2);
    put32(out, static_cast<std::uint32_t>(sound.pluginId));
    put32(out, static_cast<std::uint32_t>(sound.pluginVersion));
    put32(out, static_cast<std::uint32_t>(sound.opaque
                                              ? sound.programCount
                                              : static_cast<std::int32_t>(sound.programs.size())));
    put32(out, static_cast<std::uint32_t>(sound.currentProgram));
    // 32 bytes are written so far; this fills the header up to 156 with zeros.
    out.resize(out.size() + bankHeader - 32, 0);
    if (sound.opaque)
        putChunk(out, sound.chunk);
    else
        for (const programSound& program : sound.programs)
            writeProgram(out, sound, program, false);
    // Comes after the programs, so the bank's size covers them; each has already filled in its
    // own.
    finish(out, 0);
    return out;
}

// 0x41626364 gives 'Abcd' in quotes. One byte outside printable ASCII turns the whole answer into
// the signed decimal number: 5 begins with a zero byte and gives 5.
std::string idText(std::int32_t id) {
    const auto value = static_cast<std::uint32_t>(id);
    std::string text;
    for (int shift = 24; shift >= 0; shift -= 8) {
        const auto c = static_cast<char>(value >> shift);
        // Bytes of 0x80 and above fail one of the two tests whether char is signed or not.
        if (c < ' ' || c > '~')
            return std::to_string(id);
        text += c;
    }
    return "'" + text + "'";
}

} // namespace kelvanorix::vstPresetFile
