// The bytes every XM module starts with: the loader checks them, and a reader of a stream can give up on
// one that starts otherwise before reading the rest.
#pragma once
#include <cstdint>

inline constexpr char XmSignature[] = "Extended Module: ";
inline constexpr int32_t XmSignatureLength = sizeof XmSignature - 1;
