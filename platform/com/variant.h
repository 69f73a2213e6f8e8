// Reading VARIANTs as the types our methods take. Every conversion answers
// with a result code instead of throwing, so that a value that does not fit
// becomes the HRESULT of the interface call and never an exception through
// it: DISP_E_TYPEMISMATCH for a type or a text that is no number,
// DISP_E_OVERFLOW for a number out of the target's range, E_POINTER for a
// by-reference VARIANT without its target.
#pragma once

#include <cstdint>
#include <string>

#include "vorimend_com.h"

namespace vm::com {

// Integers of any width and sign, booleans (true is -1), floats rounded to
// the nearest integer with ties to even, decimal texts, and VT_EMPTY as 0;
// each through a reference as well.
HRESULT ToInt64(const VARIANT& v, int64_t& out);
// As ToInt64, for the range of uint64_t; negative values do not convert.
HRESULT ToUInt64(const VARIANT& v, uint64_t& out);
HRESULT ToInt32(const VARIANT& v, int32_t& out);
// Numbers of every type, and decimal texts; a float too large for float32
// is an overflow.
HRESULT ToDouble(const VARIANT& v, double& out);
HRESULT ToFloat(const VARIANT& v, float& out);
// Texts as they are; numbers as decimal text (integers exactly, floats with
// the digits that read back to the same value); VT_EMPTY and VT_NULL empty.
HRESULT ToText(const VARIANT& v, std::u16string& out);

// A VARIANT holding a 64-bit integer.
VARIANT Int64Variant(int64_t value);

// The VARIANT itself, or the one a VT_BYREF | VT_VARIANT points to; null for
// a by-reference VARIANT whose pointer is null.
const VARIANT* Dereferenced(const VARIANT& v);

// Owns a BSTR for the length of a call.
class Bstr {
  public:
    explicit Bstr(const std::u16string& text);
    ~Bstr();
    Bstr(const Bstr&) = delete;
    Bstr& operator=(const Bstr&) = delete;
    BSTR Get() const { return text_; }

  private:
    BSTR text_;
};

}  // namespace vm::com
