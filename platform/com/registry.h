// Registration of an in-process automation server in a registry store of our
// own: a text file of keys and named values, one for the user
// ($XDG_CONFIG_HOME, else ~/.config) and one for the system (the first
// folder of $XDG_CONFIG_DIRS, else /etc/xdg), each at
// vorimend/com-registry.ini. VM_COM_REGISTRY_USER and VM_COM_REGISTRY_SYSTEM
// name another file for either, so that tests, and a user without root
// rights, can register somewhere of their choosing.
//
// The store is rewritten as a whole through a temporary file that is renamed
// over it, so it is never left half-written; a store that cannot be read is
// never overwritten.
#pragma once

#include <compare>
#include <map>
#include <optional>
#include <string>
#include <utility>

#include "platform/com/type_library.h"

namespace vm::com {

enum class TRegistryScope { User, System };

// The store's file. Throws std::runtime_error when no folder can be found.
std::string RegistryStorePath(TRegistryScope scope);

// Keys are paths with '\' between their parts and, like the value names,
// match without regard to letter case; "" is a key's default value.
class TRegistryStore {
  public:
    // The store at `path`; empty when there is no file. Throws
    // std::runtime_error when the file cannot be read or is not a store.
    static TRegistryStore Load(const std::string& path);
    // Writes the store to `path`, creating its folder. Throws
    // std::runtime_error when it could not; the old file is then unchanged.
    void Save(const std::string& path) const;

    void Set(const std::string& key, const std::string& name, const std::string& value);
    std::optional<std::string> Get(const std::string& key, const std::string& name) const;
    // Removes the key, its values and every key below it.
    void RemoveTree(const std::string& key);
    bool Empty() const { return values_.empty(); }

  private:
    struct NoCase {
        bool operator()(const std::string& a, const std::string& b) const;
    };
    // key -> (name -> value)
    std::map<std::string, std::map<std::string, std::string, NoCase>, NoCase> values_;
};

// Writes the entries of every class of `library` (served by the library file
// `serverPath`), of its interfaces and of the library itself into the
// store of `scope`. S_OK, or SELFREG_E_CLASS when the store could not be
// read or written (nothing changed then).
HRESULT RegisterServer(const TTypeLibrary& library, const std::string& serverPath,
                       TRegistryScope scope);
// Removes those entries again; S_OK also when they were not there.
HRESULT UnregisterServer(const TTypeLibrary& library, TRegistryScope scope);

// The scope a DllInstall command line asks for: "user" in any letter case
// is the user's store, anything else (null included) the system's.
TRegistryScope ScopeOfCommandLine(const OLECHAR* commandLine);

}  // namespace vm::com
