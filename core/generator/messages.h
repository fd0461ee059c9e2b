// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The one catalogue of what the generator says when a text is refused or a show
// program is not written: Chinese for its windows, English for its command line,
// with the text's name, sizes and paths filled in. UTF-8.
#include "generateerror.h"

#include <string>

namespace amor::gen {

std::string ChineseMessage(const Failure &failure);
std::string EnglishMessage(const Failure &failure);

inline std::string ChineseMessage(const TextFault &fault) { return ChineseMessage(FailureOf(fault)); }
inline std::string EnglishMessage(const TextFault &fault) { return EnglishMessage(FailureOf(fault)); }

} // namespace amor::gen
