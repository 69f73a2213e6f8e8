/*
 * Keeps the registration of automation servers in a text file of keys, each with its named values.
 * RegisterServer and UnregisterServer take the same path: RegistryStorePath picks the file, Load
 * reads it whole, ForEachEntry names the keys to change and Save writes everything back. Since
 * both use ForEachEntry, removal finds the keys that registration wrote. Failures travel as
 * exceptions up to these two functions, which answer with a result code.
 */
#include "platform/com/registry.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string_view>
#include <system_error>

#include "platform/files/file_replacement.h"

namespace vm::com {

namespace {

// Load throws when the first line differs, and that happens before Save, so a foreign file at the
// store's path is left as it was.
constexpr std::string_view kHeader = "; automation server registry";
constexpr const char* kStoreName = "vorimend/com-registry.ini";
// The standard proxy of dispatch interfaces.
constexpr const char* kDispatchProxy = "{00020420-0000-0000-C000-000000000046}";

char Fold(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
}

bool EqualNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (Fold(a[i]) != Fold(b[i])) return false;
    return true;
}

// An absolute path from an environment variable, or nothing; relative
// paths in the XDG variables are to be ignored.
std::optional<std::string> AbsoluteFrom(const char* text) {
    // An empty variable counts as unset too: its first character is the terminating zero.
    if (text == nullptr || text[0] != '/') return std::nullopt;
    return std::string(text);
}

// Values keep every byte: '\' starts an escape, line breaks are escaped.
std::string Escape(const std::string& text) {
    std::string out;
    for (char c : text) {
        // The separator in keys is doubled, so TypeLib\x is stored as TypeLib\\x. A raw line break
        // would end the line early when Load reads it.
        if (c == '\\')
            out += "\\\\";
        else if (c == '\n')
            out += "\\n";
        else if (c == '\r')
            out += "\\r";
        else
            out += c;
    }
    return out;
}

// Undoes Escape. After a backslash, any character but n and r stands for itself; a backslash at
// the end of the text throws.
std::string Unescape(std::string_view text, const std::string& path) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\') {
            out += text[i];
            continue;
        }
        if (++i == text.size()) throw std::runtime_error("'" + path + "': broken escape");
        const char c = text[i];
        out += c == 'n' ? '\n' : c == 'r' ? '\r' : c;
    }
    return out;
}

std::string Version(const TTypeLibrary& library) {
    return std::to_string(library.MajorVersion) + "." + std::to_string(library.MinorVersion);
}

}  // namespace

// Compares folded characters first and lengths last, so a prefix sorts before the longer text and
// texts that differ only in letter case are equivalent.
bool TRegistryStore::NoCase::operator()(const std::string& a, const std::string& b) const {
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i)
        if (Fold(a[i]) != Fold(b[i])) return Fold(a[i]) < Fold(b[i]);
    return a.size() < b.size();
}

// The VM_COM_REGISTRY variables name the file itself, the others a folder to which kStoreName is
// added. A relative or empty value falls through to the next choice: HOME=/home/me alone gives
// /home/me/.config/vorimend/com-registry.ini.
std::string RegistryStorePath(TRegistryScope scope) {
    if (scope == TRegistryScope::User) {
        if (auto own = AbsoluteFrom(std::getenv("VM_COM_REGISTRY_USER"))) return *own;
        if (auto home = AbsoluteFrom(std::getenv("XDG_CONFIG_HOME")))
            return *home + "/" + kStoreName;
        if (auto home = AbsoluteFrom(std::getenv("HOME"))) return *home + "/.config/" + kStoreName;
        throw std::runtime_error("neither XDG_CONFIG_HOME nor HOME names a folder");
    }
    if (auto own = AbsoluteFrom(std::getenv("VM_COM_REGISTRY_SYSTEM"))) return *own;
    if (const char* dirs = std::getenv("XDG_CONFIG_DIRS"); dirs != nullptr) {
        const std::string all(dirs);
        // Only the first folder of the list counts: /a:/b gives /a. Without a colon, find returns
        // npos and substr takes the whole text.
        const std::string first = all.substr(0, all.find(':'));
        if (auto folder = AbsoluteFrom(first.c_str())) return *folder + "/" + kStoreName;
    }
    return std::string("/etc/xdg/") + kStoreName;
}

TRegistryStore TRegistryStore::Load(const std::string& path) {
    TRegistryStore store;
    std::error_code error;
    // A missing file is an empty store, as before the first registration. When the check itself
    // fails, opening the file decides.
    if (!std::filesystem::exists(path, error) && !error) return store;
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("'" + path + "': cannot be read");
    std::string line;
    if (!std::getline(in, line) || line != kHeader)
        throw std::runtime_error("'" + path + "': not a registry store");
    // The key that the value lines belong to; while it is empty, a value line is an error.
    std::string key;
    while (std::getline(in, line)) {
        if (line.empty()) continue;
        if (line.front() == '[' && line.back() == ']') {
            key = Unescape(std::string_view(line).substr(1, line.size() - 2), path);
            // Creates the key even if no value follows, so a key without values survives loading
            // and saving.
            store.values_[key];
            continue;
        }
        // The first '=' divides the line, so a value may hold more of them: "@=a=b" sets the
        // unnamed value to "a=b".
        const std::size_t equals = line.find('=');
        if (key.empty() || equals == std::string::npos)
            throw std::runtime_error("'" + path + "': not a registry store");
        const std::string name = line.compare(0, equals, "@") == 0
                                     ? std::string()
                                     : Unescape(std::string_view(line).substr(0, equals), path);
        store.values_[key][name] = Unescape(std::string_view(line).substr(equals + 1), path);
    }
    // getline stops alike at the end of the file and on a read error. Without this test a
    // half-read store would be saved over the complete one.
    if (in.bad()) throw std::runtime_error("'" + path + "': cannot be read");
    return store;
}

void TRegistryStore::Save(const std::string& path) const {
    std::ostringstream out;
    out << kHeader << '\n';
    for (const auto& [key, names] : values_) {
        out << '[' << Escape(key) << "]\n";
        for (const auto& [name, value] : names) {
            // '=' ends a name; names never hold one, keys and values may.
            out << (name.empty() ? "@" : Escape(name)) << '=' << Escape(value) << '\n';
        }
    }
    // The folder may not exist yet. This overload does not throw, and its error is not examined;
    // the write that follows needs the folder.
    std::error_code error;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), error);
    vm::files::ReplaceFile(path, out.str());
}

void TRegistryStore::Set(const std::string& key, const std::string& name,
                         const std::string& value) {
    // In the file '@' stands for the unnamed value and '=' ends a name, so either would come back
    // from Load as something else.
    if (name.find('=') != std::string::npos || name == "@")
        throw std::invalid_argument("a value name cannot be '@' or hold '='");
    values_[key][name] = value;
}

// A missing key and a missing name both give nothing; an empty `name` asks for the key's unnamed
// value.
std::optional<std::string> TRegistryStore::Get(const std::string& key,
                                               const std::string& name) const {
    const auto k = values_.find(key);
    if (k == values_.end()) return std::nullopt;
    const auto v = k->second.find(name);
    if (v == k->second.end()) return std::nullopt;
    return v->second;
}

void TRegistryStore::RemoveTree(const std::string& key) {
    // The added backslash limits the match to whole key parts: removing A\B takes A\B\C but leaves
    // A\BC.
    const std::string below = key + "\\";
    for (auto it = values_.begin(); it != values_.end();) {
        const std::string& k = it->first;
        const bool inside = EqualNoCase(k, key) || (k.size() > below.size() &&
                                                    EqualNoCase(k.substr(0, below.size()), below));
        it = inside ? values_.erase(it) : std::next(it);
    }
}

namespace {

// Every key the library's entries live under, with what to write there.
template <typename Visit>
void ForEachEntry(const TTypeLibrary& library, const std::string& serverPath, Visit visit) {
    const std::string libid = GuidText(library.Libid);
    const std::string version = Version(library);
    const std::string typeLibKey = "TypeLib\\" + libid;
    // Visited with or without a server path: registration creates the key, removal takes it and
    // each version below it.
    visit(typeLibKey, "", "");
    if (!serverPath.empty()) {
        const std::string versionKey = typeLibKey + "\\" + version;
        visit(versionKey, "", library.Help);
        visit(versionKey + "\\0\\linux64", "", serverPath);
        visit(versionKey + "\\FLAGS", "", "0");
        visit(versionKey + "\\HELPDIR", "",
              std::filesystem::path(serverPath).parent_path().string());
    }
    for (const TTypeItem& item : library.Items) {
        // An item without an interface is taken for a class, and its pointer is followed untested,
        // so one of the two must be set.
        if (item.Interface != nullptr) {
            const std::string key = "Interface\\" + GuidText(item.Interface->Iid);
            visit(key, "", item.Interface->Name);
            if (serverPath.empty()) continue;
            visit(key + "\\ProxyStubClsid32", "", kDispatchProxy);
            visit(key + "\\TypeLib", "", libid);
            visit(key + "\\TypeLib", "Version", version);
            continue;
        }
        const TClass& c = *item.Class;
        const std::string key = "CLSID\\" + GuidText(c.Clsid);
        // Library "Lib" and class "Thing" give "Lib.Thing". It is a top key of its own, not below
        // CLSID, so removal has to visit it separately.
        const std::string progId = std::string(library.Name) + "." + c.Name;
        visit(key, "", c.Help);
        visit(progId, "", c.Help);
        if (serverPath.empty()) continue;
        visit(key + "\\InprocServer32", "", serverPath);
        // Tells hosts that an object belongs to the single-threaded apartment it was created in.
        visit(key + "\\InprocServer32", "ThreadingModel", "Apartment");
        visit(key + "\\ProgID", "", progId);
        visit(key + "\\TypeLib", "", libid);
        visit(key + "\\Version", "", version);
        // Leads from the readable name to the class identifier; the ProgID key above leads back.
        visit(progId + "\\CLSID", "", GuidText(c.Clsid));
    }
}

}  // namespace

HRESULT RegisterServer(const TTypeLibrary& library, const std::string& serverPath,
                       TRegistryScope scope) {
    // An empty path would make ForEachEntry visit the top keys alone, leaving classes registered
    // without a server to load.
    if (serverPath.empty()) return SELFREG_E_CLASS;
    try {
        const std::string path = RegistryStorePath(scope);
        // The whole store is loaded and saved again, so entries of other servers in it are kept.
        TRegistryStore store = TRegistryStore::Load(path);
        ForEachEntry(library, serverPath,
                     [&](const std::string& key, const std::string& name,
                         const std::string& value) { store.Set(key, name, value); });
        store.Save(path);
        return S_OK;
    } catch (const std::exception&) {
        return SELFREG_E_CLASS;
    }
}

HRESULT UnregisterServer(const TTypeLibrary& library, TRegistryScope scope) {
    try {
        const std::string path = RegistryStorePath(scope);
        TRegistryStore store = TRegistryStore::Load(path);
        // With no server path only the top keys are visited: each goes with
        // everything below it.
        ForEachEntry(library, "",
                     [&](const std::string& key, const std::string&, const std::string&) {
                         store.RemoveTree(key);
                     });
        std::error_code error;
        // With nothing stored and no file there, none is created. A file whose last entry was
        // removed is still rewritten, down to its header.
        if (store.Empty() && !std::filesystem::exists(path, error)) return S_OK;
        store.Save(path);
        return S_OK;
    } catch (const std::exception&) {
        return SELFREG_E_CLASS;
    }
}

// Only the whole word "user", in either letter case, selects the user's store; null, an empty text
// or "users" mean the system's.
TRegistryScope ScopeOfCommandLine(const OLECHAR* commandLine) {
    if (commandLine == nullptr) return TRegistryScope::System;
    constexpr std::string_view user = "user";
    std::size_t i = 0;
    // Characters from 128 up become zero, which matches no letter; a plain cast could cut U+0175
    // down to 'u'.
    for (; commandLine[i] != 0; ++i)
        if (i >= user.size() ||
            Fold(commandLine[i] < 128 ? static_cast<char>(commandLine[i]) : '\0') != user[i])
            return TRegistryScope::System;
    return i == user.size() ? TRegistryScope::User : TRegistryScope::System;
}

}  // namespace vm::com
