// Prints the type library from its one description: as IDL-style text for
// readers (graphono.idl) and as the C header through which hosts call the
// interfaces by slot (graphono_automation.h). Run by the build.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "graphono/automation/graphono_type_library.h"

namespace {

using vm::com::TClass;
using vm::com::TInterface;
using vm::com::TParam;
using vm::com::TParamType;
using vm::com::TTypeLibrary;

// The longest result is "0x", 16 digits and the closing null, 19 characters, so 24 are enough.
// Digits are upper case without leading zeros: 255 gives 0xFF and 0 gives 0x0.
std::string Hex(uint64_t value) {
    char text[24];
    std::snprintf(text, sizeof text, "0x%llX", static_cast<unsigned long long>(value));
    return text;
}

// "{...}" without its braces, as IDL writes identifiers.
std::string Uuid(const GUID& id) {
    const std::string text = vm::com::GuidText(id);
    // Drops the first and the last character, so 38 characters with braces become 36.
    return text.substr(1, text.size() - 2);
}

std::string InitialValue(const TParam& p) {
    if (!p.Spec.HasInitial) return {};
    std::ostringstream text;
    if (p.Spec.Hex)
        text << Hex(static_cast<uint64_t>(p.Spec.Initial));
    else
        text << p.Spec.Initial;
    return " /* a new object has " + text.str() + " */";
}

// A parameter's type as IDL writes it and as C declares it.
struct TypeNames {
    const char* Idl;
    const char* C;
};

// Both languages' names sit in one case so that they cannot drift apart. A null name means that
// the type depends on the parameter: IdlType and CType then build it from InterfaceName.
TypeNames NamesOf(TParamType type) {
    switch (type) {
        case TParamType::Int32:
            return {"long", "int32_t"};
        case TParamType::Int64:
            return {"__int64", "int64_t"};
        case TParamType::UInt64:
            return {"unsigned __int64", "uint64_t"};
        case TParamType::Float32:
            return {"float", "float"};
        case TParamType::Float64:
            return {"double", "double"};
        case TParamType::Text:
            return {"BSTR", "BSTR"};
        case TParamType::Variant:
            return {"VARIANT", "VARIANT"};
        case TParamType::OutVariant:
            return {"VARIANT*", "VARIANT*"};
        case TParamType::Interface:
            return {nullptr, nullptr};
    }
    // Reached only by a value without a case above. "?" is no C type, so a header that contains it
    // does not compile and the gap shows at once.
    return {"?", "?"};
}

// An interface parameter is written as a pointer to its name, such as "IProgress*"; InterfaceName
// must be set for that type, as it is read without a check.
std::string IdlType(const TParam& p) {
    const char* name = NamesOf(p.Type).Idl;
    return name != nullptr ? name : std::string(p.InterfaceName) + "*";
}

std::string CType(const TParam& p) {
    const char* name = NamesOf(p.Type).C;
    return name != nullptr ? name : std::string(p.InterfaceName) + "*";
}

// Writes the attribute block, then the methods in the order of the description. Help texts go
// between the quotes unescaped, so they must not contain a double quote.
void PrintIdlInterface(std::ostream& out, const TInterface& i) {
    out << "    [\n        uuid(" << Uuid(i.Iid) << "),\n";
    if (i.Help != nullptr) out << "        helpstring(\"" << i.Help << "\"),\n";
    if ((i.Flags & vm::com::kTypeOleAutomation) != 0) out << "        oleautomation\n";
    out << "    ]\n    interface " << i.Name
        << ((i.Flags & vm::com::kTypeDispatchable) != 0 ? " : IDispatch" : " : IUnknown")
        << "\n    {\n";
    // Slots are not stored in the description but counted along Methods, so that list has to keep
    // the declaration order of the C++ interface. The id printed beside each slot is the method's
    // own Id and does not follow from the slot.
    int slot = vm::com::kFirstOwnSlot;
    for (const vm::com::TMethod& m : i.Methods) {
        out << "        // slot " << slot++ << "\n        [id(" << m.Id << ")";
        if (m.Help != nullptr) out << ", helpstring(\"" << m.Help << "\")";
        out << "]\n        HRESULT " << m.Name << "(";
        const auto params = m.Parameters();
        // The index decides the separator: the first parameter gets only a line break, later ones
        // a comma before it. A method without parameters prints as "()".
        for (std::size_t k = 0; k < params.size(); ++k) {
            const TParam& p = params[k];
            out << (k > 0 ? ",\n            " : "\n            ")
                << (p.Type == TParamType::OutVariant ? "[out] " : "[in] ") << IdlType(p) << " "
                << p.Spec.Name << InitialValue(p);
        }
        out << ");\n";
    }
    out << "    };\n\n";
}

std::string Idl(const TTypeLibrary& library) {
    std::ostringstream out;
    out << "// The automation type library of " << library.Name
        << ", printed from its description by the build.\n"
           "// Every method returns its result as the HRESULT: a request's result code (0, 1, 3 "
           "to 9),\n// or a negative code when the call itself was wrong.\n"
        << "[\n    uuid(" << Uuid(library.Libid) << "),\n    version(" << library.MajorVersion
        << "." << library.MinorVersion << "),\n    helpstring(\"" << library.Help
        << "\"),\n    lcid(" << Hex(library.Locale) << ")\n]\nlibrary " << library.Name
        << "\n{\n    importlib(\"stdole2.tlb\");\n\n";
    // An item is either an interface or a class. When Interface is null, Class is dereferenced
    // without a further check, so one of the two has to be set.
    for (const vm::com::TTypeItem& item : library.Items) {
        if (item.Interface != nullptr) {
            PrintIdlInterface(out, *item.Interface);
            continue;
        }
        const TClass& c = *item.Class;
        // The flag also decides how the helpstring closes: for a creatable class it is the last
        // attribute and takes no comma, otherwise a comma and "noncreatable" follow.
        out << "    [\n        uuid(" << Uuid(c.Clsid) << "),\n        helpstring(\"" << c.Help
            << ((c.Flags & vm::com::kTypeCreatable) != 0 ? "\")\n" : "\"),\n        noncreatable\n")
            << "    ]\n    coclass " << c.Name << "\n    {\n        [default] interface "
            << c.Default->Name << ";\n    };\n\n";
    }
    out << "};\n";
    return out.str();
}

// Gives a C initializer for a GUID: kGraphonoLibid becomes {0x3F6B2C1A, 0x7E45, 0x4D9B, {0xA2,
// 0xC8, 0x5E, 0x91, 0xD0, 0x4B, 0x7A, 0x63}}. The bytes of Data4 must pass through Hex, which
// widens them to numbers; streamed directly they would come out as characters.
std::string CGuid(const GUID& id) {
    std::ostringstream out;
    out << "{" << Hex(id.Data1) << ", " << Hex(id.Data2) << ", " << Hex(id.Data3) << ", {";
    for (int i = 0; i < 8; ++i) out << (i > 0 ? ", " : "") << Hex(id.Data4[i]);
    out << "}}";
    return out.str();
}

// Spells out the table a C host sees: the three IUnknown and four IDispatch entries as fixed text,
// slots 0 to 6, then the interface's own methods. The order of the fixed entries must match the
// C++ base classes, because a C host calls by position. The object pointer, implicit in C++, is
// the explicit first parameter This.
void PrintCInterface(std::ostream& out, const TInterface& i) {
    const std::string self = std::string(i.Name) + "* This";
    out << "/* " << i.Name << (i.Help != nullptr ? std::string(": ") + i.Help : "")
        << " */\nstatic const IID IID_" << i.Name << " GRAPHONO_UNUSED = " << CGuid(i.Iid)
        << ";\n\ntypedef struct " << i.Name << "Vtbl {\n"
        << "    HRESULT (*QueryInterface)(" << self << ", const IID* iid, void** object);\n"
        << "    uint32_t (*AddRef)(" << self << ");\n"
        << "    uint32_t (*Release)(" << self << ");\n"
        << "    HRESULT (*GetTypeInfoCount)(" << self << ", uint32_t* count);\n"
        << "    HRESULT (*GetTypeInfo)(" << self
        << ", uint32_t index, LCID locale, void** typeInfo);\n"
        << "    HRESULT (*GetIDsOfNames)(" << self
        << ", const IID* iid, OLECHAR** names, uint32_t count, LCID locale,\n"
           "                             DISPID* ids);\n"
        << "    HRESULT (*Invoke)(" << self
        << ", DISPID id, const IID* iid, LCID locale, uint16_t flags,\n"
           "                      DISPPARAMS* params, VARIANT* result, EXCEPINFO* exception,\n"
           "                      uint32_t* argumentError);\n";
    int slot = vm::com::kFirstOwnSlot;
    for (const vm::com::TMethod& m : i.Methods) {
        out << "    /* slot " << slot++ << ", DISPID " << m.Id
            << (m.Help != nullptr ? std::string(": ") + m.Help : "") << " */\n    HRESULT (*"
            << m.Name << ")(" << self;
        // Each parameter brings its own leading comma, as This is already there; a method without
        // parameters ends up with This alone.
        for (const TParam& p : m.Parameters()) out << ", " << CType(p) << " " << p.Spec.Name;
        out << ");\n";
    }
    // The struct has only the table pointer, as that is all of an object a host may touch. Its
    // typedef is not repeated here; CHeader has printed it before.
    out << "} " << i.Name << "Vtbl;\n\nstruct " << i.Name << " {\n    const " << i.Name
        << "Vtbl* lpVtbl;\n};\n\nenum {\n";
    // C puts enum constants into one common scope, so the interface name is part of each: both
    // picture interfaces have a SetAALevel, for instance. An interface needs at least one method,
    // since C has no empty enum.
    for (const vm::com::TMethod& m : i.Methods)
        out << "    DISPID_" << i.Name << "_" << m.Name << " = " << m.Id << ",\n";
    out << "};\n\n";
}

// Builds the header in the order a C compiler needs: the includes and GRAPHONO_UNUSED first, then
// the identifiers, the interface typedefs, the function tables, and last the entry points with the
// class factory. The identifiers are static, so each file that includes the header has its own
// copy, and GRAPHONO_UNUSED silences warnings about those it does not use.
std::string CHeader(const TTypeLibrary& library) {
    std::ostringstream out;
    out << "/*\n * The automation classes of " << library.Name
        << " for hosts in C, printed from the type library's\n"
           " * description by the build. An object's first field points to its table of\n"
           " * functions; call a method as obj->lpVtbl->Method(obj, ...). Every method\n"
           " * returns its result as the HRESULT: a request's result code (0, 1, 3 to 9,\n"
           " * as in graphono.h), or a negative code when the call itself was wrong.\n */\n"
           "#ifndef GRAPHONO_AUTOMATION_H\n#define GRAPHONO_AUTOMATION_H\n\n"
           "#include <stdint.h>\n\n#include \"vorimend_com.h\"\n\n"
           "#ifdef __cplusplus\nextern \"C\" {\n#endif\n\n"
           "#define GRAPHONO_UNUSED __attribute__((unused))\n\n"
        << "static const GUID LIBID_" << library.Name
        << " GRAPHONO_UNUSED = " << CGuid(library.Libid) << ";\n";
    for (const vm::com::TTypeItem& item : library.Items)
        if (item.Class != nullptr)
            out << "/* \"" << library.Name << "." << item.Class->Name << "\": " << item.Class->Help
                << " */\nstatic const CLSID CLSID_" << item.Class->Name
                << " GRAPHONO_UNUSED = " << CGuid(item.Class->Clsid) << ";\n";
    out << "\n";
    // All typedefs come before the first table, because methods take pointers to other interfaces,
    // as SetProgress of IGraphono takes an IProgress*. The order of the library's items then does
    // not matter to the C compiler.
    for (const vm::com::TTypeItem& item : library.Items)
        if (item.Interface != nullptr)
            out << "typedef struct " << item.Interface->Name << " " << item.Interface->Name
                << ";\n";
    out << "\n";
    for (const vm::com::TTypeItem& item : library.Items)
        if (item.Interface != nullptr) PrintCInterface(out, *item.Interface);
    // IClassFactory is written out by hand, as it is a standard COM interface and not an item of
    // this library; only its identifier comes from the C++ declaration. Its table has no IDispatch
    // part, so CreateInstance is slot 3 and LockServer slot 4.
    out << "/* The in-process server's entry points. DllInstall's command line \"user\"\n"
           " * (any letter case) registers in the user's store, anything else in the\n"
           " * system's; see docs/automation.md. */\n"
           "HRESULT DllGetClassObject(const CLSID* clsid, const IID* iid, void** object);\n"
           "HRESULT DllCanUnloadNow(void);\n"
           "HRESULT DllRegisterServer(void);\n"
           "HRESULT DllUnregisterServer(void);\n"
           "HRESULT DllInstall(int32_t install, const OLECHAR* commandLine);\n\n"
           "/* The class factory interface DllGetClassObject hands out. */\n"
           "typedef struct IClassFactory IClassFactory;\n"
           "static const IID IID_IClassFactory GRAPHONO_UNUSED = "
        << CGuid(vm::com::IClassFactory::kIid)
        << ";\n"
           "typedef struct IClassFactoryVtbl {\n"
           "    HRESULT (*QueryInterface)(IClassFactory* This, const IID* iid, void** object);\n"
           "    uint32_t (*AddRef)(IClassFactory* This);\n"
           "    uint32_t (*Release)(IClassFactory* This);\n"
           "    HRESULT (*CreateInstance)(IClassFactory* This, void* outer, const IID* iid,\n"
           "                              void** object);\n"
           "    HRESULT (*LockServer)(IClassFactory* This, int32_t lock);\n"
           "} IClassFactoryVtbl;\n"
           "struct IClassFactory {\n    const IClassFactoryVtbl* lpVtbl;\n};\n\n"
           "#ifdef __cplusplus\n}\n#endif\n\n#endif\n";
    return out.str();
}

// Binary mode keeps each line end as a single "\n", which makes the output the same on every
// platform. An existing file is replaced.
bool Write(const char* path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    // Closing first flushes the buffer, so the check below also catches an error that shows only
    // when the last bytes are written, such as a full disk. A failed open leaves the stream in its
    // error state and ends up there too.
    out.close();
    if (!out) std::cerr << "cannot write " << path << "\n";
    return static_cast<bool>(out);
}

}  // namespace

// Exit codes tell the build what happened: 0 for both files written, 1 for a failed write, 2 for a
// wrong number of arguments.
int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: " << argv[0] << " C-HEADER IDL\n";
        return 2;
    }
    const TTypeLibrary& library = graphono::GraphonoTypeLibrary();
    // The header goes first. If it cannot be written, && stops there and the IDL file is left
    // untouched; if only the IDL fails, the new header stays in place although the exit code is 1.
    return Write(argv[1], CHeader(library)) && Write(argv[2], Idl(library)) ? 0 : 1;
}
