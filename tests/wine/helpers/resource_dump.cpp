// SPDX-License-Identifier: MIT
// Prints the resources of an executable, loaded as a data file, one line each,
// so that tests can compare them with what the program must carry:
//   RESOURCE type name language size
//   STRING id "text"
//   MENU name / POPUP depth flags "text" / ITEM depth flags id "text"
//   ACCEL name flags key command
//   DIALOG name ... / CONTROL ...      (extended templates only)
//   ICONGROUP name images / ICON width height colours bits
//   MANIFEST name "text"
// Usage: resource-dump FILE
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <cwchar>
#include <string>
#include <vector>

#include "escape.h"

// Loads an executable as data and walks its resources by type, then name, then language, writing
// text lines to standard output. wmain starts the enumeration, OnType and OnName each open the
// next level, and OnLanguage prints a RESOURCE line and hands the raw bytes to the dumper for that
// type. Most dumpers read through a READER, whose position moves with each read, so the order of
// the reads is the binary layout itself. Moving, adding or dropping one shifts everything read
// after it.
static void Out(const std::string& line)
{
    std::string text = line + "\n";
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), text.data(), DWORD(text.size()), &written, nullptr);
}

static std::string Quote(const wchar_t* text, size_t length)
{
    return "\"" + EscapeText(text, length) + "\"";
}

// A resource name is either a small integer carried in the pointer or a real string. The test must
// come first, since an integer is no address wcslen could read. Integers print bare and strings
// quoted, so id 5 and the name "5" stay distinct.
static std::string Name(LPCWSTR name)
{
    if (IS_INTRESOURCE(name))
        return std::to_string(reinterpret_cast<ULONG_PTR>(name));
    return Quote(name, wcslen(name));
}

static std::string Hex(unsigned value)
{
    char text[16];
    snprintf(text, sizeof(text), "0x%X", value);
    return text;
}

// A cursor over packed resource data. It holds no length: counts, flags and terminators found in
// the data tell the callers where to stop.
struct READER
{
    const BYTE* p;
    WORD Word()
    {
        WORD v;
        // Copied rather than read through a cast pointer, because p need not be aligned.
        memcpy(&v, p, 2);
        p += 2;
        return v;
    }
    DWORD Dword()
    {
        DWORD v;
        memcpy(&v, p, 4);
        p += 4;
        return v;
    }
    short Short() { return short(Word()); }
    BYTE Byte() { return *p++; }
    // Counts by reading, so p ends up past the terminator while length leaves it out. An empty
    // string uses up two bytes and gives "".
    std::string String()
    {
        const wchar_t* start = reinterpret_cast<const wchar_t*>(p);
        size_t length = 0;
        while (Word())
            length++;
        return Quote(start, length);
    }
    std::string StringOrOrdinal()
    {
        WORD first;
        // Only a look ahead: unless the word is one of the two markers, it is the string's first
        // character and p must still point at it.
        memcpy(&first, p, 2);
        if (first == 0)
            return p += 2, "none";
        // The marker is skipped before the ordinal is read: FFFF 0080 gives #128.
        if (first == 0xFFFF)
            return p += 2, "#" + std::to_string(Word());
        return String();
    }
    // Rounds the offset from base, not the address, up to a multiple of four: offset 30 becomes
    // 32, and 32 stays.
    void AlignDword(const BYTE* base) { p = base + ((p - base + 3) & ~3); }
};

// Ids follow from the block's number and the slot: block 7 starts at id 96, so its slot 3 is
// string 99.
static void DumpStrings(const BYTE* data, LPCWSTR name)
{
    // A block of sixteen counted strings; block n holds ids (n - 1) * 16 ...
    unsigned firstId = (unsigned(reinterpret_cast<ULONG_PTR>(name)) - 1) * 16;
    READER r{data};
    for (unsigned i = 0; i < 16; i++) {
        WORD length = r.Word();
        // An empty slot prints nothing but still takes up an id.
        if (length)
            Out("STRING " + std::to_string(firstId + i) + " " + Quote(reinterpret_cast<const wchar_t*>(r.p), length));
        // The length counts two-byte characters, and no terminator follows them.
        r.p += length * 2;
    }
}

// Prints one level of a menu and calls itself for each popup. The reader is shared by reference,
// so after a submenu it stands at the popup's next sibling.
static void DumpMenuItems(READER& r, int depth)
{
    for (;;) {
        WORD flags = r.Word();
        // A popup has no id word; its text follows the flags directly.
        if (flags & MF_POPUP) {
            Out("POPUP " + std::to_string(depth) + " " + Hex(flags) + " " + r.String());
            DumpMenuItems(r, depth + 1);
        } else {
            WORD id = r.Word();
            Out("ITEM " + std::to_string(depth) + " " + Hex(flags) + " " + std::to_string(id) + " " + r.String());
        }
        // Tested after the submenu is dumped, on this item's own flags, so the end of an inner
        // level does not end the outer one.
        if (flags & MF_END)
            return;
    }
}

static void DumpMenu(const BYTE* data, LPCWSTR name)
{
    READER r{data};
    WORD version = r.Word();
    WORD offset = r.Word();
    Out("MENU " + Name(name) + " version=" + std::to_string(version));
    // The offset counts from just after itself to the first item.
    r.p += offset;
    DumpMenuItems(r, 1);
}

static void DumpAccelerators(const BYTE* data, DWORD size, LPCWSTR name)
{
    READER r{data};
    // Entries are eight bytes, the last two padding, so the size gives the count: 24 bytes hold
    // three. The end-of-table bit 0x80 is not needed and is masked out of the output.
    for (DWORD i = 0; i < size / 8; i++) {
        WORD flags = r.Word(), key = r.Word(), command = r.Word();
        r.Word();
        Out("ACCEL " + Name(name) + " " + Hex(flags & 0x7F) + " " + std::to_string(key) + " " +
            std::to_string(command));
    }
}

static void DumpDialog(const BYTE* data, LPCWSTR name)
{
    READER r{data};
    WORD version = r.Word(), signature = r.Word();
    // The older template has another layout, which the reads below would misinterpret.
    if (version != 1 || signature != 0xFFFF) {
        Out("DIALOG " + Name(name) + " not-extended");
        return;
    }
    // Declarators are initialised from left to right, which keeps these reads in template order;
    // arguments of one call would have no such guarantee.
    DWORD helpId = r.Dword(), exStyle = r.Dword(), style = r.Dword();
    WORD items = r.Word();
    short x = r.Short(), y = r.Short(), cx = r.Short(), cy = r.Short();
    std::string menu = r.StringOrOrdinal(), windowClass = r.StringOrOrdinal(), title = r.String();
    std::string line = "DIALOG " + Name(name) + " help=" + std::to_string(helpId) + " exstyle=" + Hex(exStyle) +
                       " style=" + Hex(style) + " items=" + std::to_string(items) + " rect=" + std::to_string(x) + "," +
                       std::to_string(y) + "," + std::to_string(cx) + "," + std::to_string(cy) + " menu=" + menu +
                       " class=" + windowClass + " title=" + title;
    if (style & (DS_SETFONT | DS_SHELLFONT)) {
        WORD points = r.Word(), weight = r.Word();
        BYTE italic = r.Byte(), charset = r.Byte();
        line += " font=" + std::to_string(points) + "," + std::to_string(weight) + "," + std::to_string(italic) + "," +
                std::to_string(charset) + "," + r.String();
    }
    Out(line);
    for (WORD i = 0; i < items; i++) {
        // Each control starts on a four-byte boundary counted from the start of the template, and
        // the strings before it can end off one.
        r.AlignDword(data);
        DWORD itemHelp = r.Dword(), itemExStyle = r.Dword(), itemStyle = r.Dword();
        short ix = r.Short(), iy = r.Short(), icx = r.Short(), icy = r.Short();
        int id = int(r.Dword());
        std::string itemClass = r.StringOrOrdinal(), text = r.StringOrOrdinal();
        WORD extra = r.Word();
        // Creation data is skipped, only its size being printed, to reach the next control.
        r.p += extra;
        Out("CONTROL help=" + std::to_string(itemHelp) + " exstyle=" + Hex(itemExStyle) + " style=" + Hex(itemStyle) +
            " rect=" + std::to_string(ix) + "," + std::to_string(iy) + "," + std::to_string(icx) + "," +
            std::to_string(icy) + " id=" + std::to_string(id) + " class=" + itemClass + " text=" + text +
            " extra=" + std::to_string(extra));
    }
}

static void DumpIconGroup(HMODULE module, const BYTE* data, LPCWSTR name)
{
    READER r{data};
    r.Word();
    r.Word();
    WORD count = r.Word();
    Out("ICONGROUP " + Name(name) + " " + std::to_string(count));
    for (WORD i = 0; i < count; i++) {
        r.p += 12;  // width, height, colours, reserved, planes, bit count, size
        WORD id = r.Word();
        // Read the image's own header rather than trust the directory entry.
        HRSRC icon = FindResourceW(module, MAKEINTRESOURCEW(id), MAKEINTRESOURCEW(3));
        const BYTE* image = icon ? static_cast<const BYTE*>(LockResource(LoadResource(module, icon))) : nullptr;
        if (!image) {
            Out("ICON missing " + std::to_string(id));
            continue;
        }
        BITMAPINFOHEADER header;
        memcpy(&header, image, sizeof(header));
        // The stored height covers the colour image and its mask, so 64 means 32 rows. Up to 8
        // bits the colours are a power of two, 4 bits giving 16; deeper images print 0.
        Out("ICON " + std::to_string(header.biWidth) + " " + std::to_string(header.biHeight / 2) + " " +
            std::to_string(header.biBitCount <= 8 ? 1u << header.biBitCount : 0u) + " " +
            std::to_string(header.biBitCount));
    }
}

// The fixed part, then each string of the first translation, then the translations.
static void DumpVersion(const BYTE* data, DWORD size, LPCWSTR name)
{
    std::vector<BYTE> copy(data, data + size);  // VerQueryValue wants memory it may write to
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    // The pointers returned here and below point into copy, which must outlive them.
    if (!VerQueryValueW(copy.data(), L"\\", reinterpret_cast<void**>(&fixed), &length) || !fixed) {
        Out("VERSION " + Name(name) + " unreadable");
        return;
    }
    // Each half holds two 16-bit numbers: 0x00010002 and 0x00030004 give 1.2.3.4.
    auto dotted = [](DWORD high, DWORD low) {
        return std::to_string(HIWORD(high)) + "." + std::to_string(LOWORD(high)) + "." + std::to_string(HIWORD(low)) +
               "." + std::to_string(LOWORD(low));
    };
    Out("VERSION " + Name(name) + " file=" + dotted(fixed->dwFileVersionMS, fixed->dwFileVersionLS) +
        " product=" + dotted(fixed->dwProductVersionMS, fixed->dwProductVersionLS) +
        " flags=" + Hex(fixed->dwFileFlags & fixed->dwFileFlagsMask) + " os=" + Hex(fixed->dwFileOS) +
        " type=" + std::to_string(fixed->dwFileType));
    WORD* translations = nullptr;
    // The length is in bytes, four for each pair of language and code page. Without one pair there
    // is no path to the strings.
    if (!VerQueryValueW(copy.data(), L"\\VarFileInfo\\Translation", reinterpret_cast<void**>(&translations), &length) ||
        length < 4)
        return;
    for (UINT i = 0; i < length / 4; i++)
        Out("VERSION-TRANSLATION " + Hex(translations[2 * i]) + " " + std::to_string(translations[2 * i + 1]));
    const wchar_t* keys[] = {L"CompanyName",    L"FileDescription",  L"FileVersion", L"InternalName",
                             L"LegalCopyright", L"OriginalFilename", L"ProductName", L"ProductVersion"};
    for (const wchar_t* key : keys) {
        wchar_t path[64];
        // Language 0x0409 with code page 1200 gives the table name 040904b0.
        swprintf(path, 64, L"\\StringFileInfo\\%04x%04x\\%ls", translations[0], translations[1], key);
        wchar_t* value = nullptr;
        // An absent key leaves out its line and the rest are still tried.
        if (VerQueryValueW(copy.data(), path, reinterpret_cast<void**>(&value), &length) && value)
            Out("VERSION-STRING " + Quote(key, wcslen(key)) + " " + Quote(value, wcslen(value)));
    }
}

static BOOL CALLBACK OnLanguage(HMODULE module, LPCWSTR type, LPCWSTR name, WORD language, LONG_PTR)
{
    // Asks for this exact language; a plain FindResource could return another one's data.
    HRSRC found = FindResourceExW(module, type, name, language);
    DWORD size = SizeofResource(module, found);
    const BYTE* data = static_cast<const BYTE*>(LockResource(LoadResource(module, found)));
    Out("RESOURCE " + Name(type) + " " + Name(name) + " " + Hex(language) + " " + std::to_string(size));
    // Types named by a string have no dumper and get only the RESOURCE line, as do integer types
    // not listed below.
    if (!data || !IS_INTRESOURCE(type))
        return TRUE;
    switch (reinterpret_cast<ULONG_PTR>(type)) {
    case 4:
        DumpMenu(data, name);
        break;
    case 5:
        DumpDialog(data, name);
        break;
    case 6:
        DumpStrings(data, name);
        break;
    case 9:
        DumpAccelerators(data, size, name);
        break;
    case 14:
        DumpIconGroup(module, data, name);
        break;
    case 16:
        DumpVersion(data, size, name);
        break;
    case 24:
        // One wide character per byte, without decoding UTF-8; the size bounds the text, as no
        // terminator is promised.
        std::wstring text(reinterpret_cast<const char*>(data), reinterpret_cast<const char*>(data) + size);
        Out("MANIFEST " + Name(name) + " " + Quote(text.c_str(), text.size()));
        break;
    }
    return TRUE;
}

// Returning TRUE keeps the enumeration going to the next name.
static BOOL CALLBACK OnName(HMODULE module, LPCWSTR type, LPWSTR name, LONG_PTR)
{
    EnumResourceLanguagesW(module, type, name, OnLanguage, 0);
    return TRUE;
}

static BOOL CALLBACK OnType(HMODULE module, LPWSTR type, LONG_PTR)
{
    EnumResourceNamesW(module, type, OnName, 0);
    return TRUE;
}

int wmain(int argc, wchar_t** argv)
{
    if (argc != 2) {
        Out("usage: resource-dump FILE");
        return 2;
    }
    // Mapped as data, the file runs no code and its imports are not loaded.
    HMODULE module = LoadLibraryExW(argv[1], nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    if (!module) {
        Out("LOAD-FAILED " + std::to_string(GetLastError()));
        return 2;
    }
    // The callbacks have all run when this returns, so the module can be freed next.
    EnumResourceTypesW(module, OnType, 0);
    FreeLibrary(module);
    return 0;
}
