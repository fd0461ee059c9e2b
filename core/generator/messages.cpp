// SPDX-License-Identifier: GPL-3.0-or-later
#include "messages.h"

#include "block.h"

#include <cstdio>

namespace amor::gen {

// A value outside the four named problems falls back to TextTooLong.
GenerateError ErrorOf(TextProblem problem)
{
    switch (problem) {
    case TextProblem::TooLong: return GenerateError::TextTooLong;
    case TextProblem::BlockMarker: return GenerateError::TextBlockMarker;
    case TextProblem::NulCharacter: return GenerateError::TextNulCharacter;
    case TextProblem::LoneSurrogate: return GenerateError::TextLoneSurrogate;
    }
    return GenerateError::TextTooLong;
}

Failure FailureOf(const TextFault &fault)
{
    // Only the code, field and size are set, so path, target and reason stay empty.
    return Failure{.code = ErrorOf(fault.problem), .field = fault.field, .bytes = fault.bytes};
}

GenerateError FromIoFault(io::Fault fault)
{
    switch (fault) {
    case io::Fault::None: return GenerateError::None;
    case io::Fault::NotFound: return GenerateError::FolderMissing;
    case io::Fault::NoPermission: return GenerateError::NoPermission;
    case io::Fault::DiskFull: return GenerateError::DiskFull;
    case io::Fault::NotRegular: return GenerateError::NotRegular;
    case io::Fault::Busy: return GenerateError::Busy;
    case io::Fault::ReadOnly: return GenerateError::ReadOnly;
    // TooLarge and Other have no code of their own and end in WriteFailed below.
    case io::Fault::TooLarge:
    case io::Fault::Other: break;
    }
    return GenerateError::WriteFailed;
}

namespace {

std::string Number(std::size_t n) { return std::to_string(n); }

// A size in megabytes, one decimal.
std::string Megabytes(std::size_t bytes)
{
    char s[32];
    std::snprintf(s, sizeof s, "%.1f", double(bytes) / (1024 * 1024));
    return s;
}

// The string is wrapped as is, with no escaping of quotes inside it.
std::string Quoted(const std::string &s) { return "\"" + s + "\""; }

} // namespace

std::string ChineseMessage(const Failure &f)
{
    // The key is looked up even for codes that name no text. The field defaults to Confession, so
    // the lookup always has a row.
    const std::string key = Row(f.field).key;
    switch (f.code) {
    case GenerateError::None: return {};
    case GenerateError::TextTooLong: return key + "过长,最大长度为1000个字";
    case GenerateError::TextBlockMarker: return key + "中不能含有\"&*&@#\"或\"amorqiyuan\",请删掉后再保存";
    case GenerateError::TextNulCharacter: return key + "中含有空字符(U+0000),请删掉后再保存";
    case GenerateError::TextLoneSurrogate: return key + "中含有不完整的字符(单独的代理项),请删掉后再保存";
    case GenerateError::PayloadTooLarge:
        // Shows the payload's size against the fixed block size, both in bytes.
        return "四段话合起来太长了,告白宝盒放不下(" + Number(f.bytes) + "/" + Number(kBlockSize) + "字节),请删短一些";
    case GenerateError::NoImage: return "生成器没有带" + Quoted(f.target) + "系统的告白宝盒程序";
    case GenerateError::NoPlaceholder: return "生成器带的告白宝盒程序已损坏,请重新安装生成器";
    case GenerateError::NoFolder: return "没有选择保存路径,请先选择一个文件夹";
    case GenerateError::FolderMissing: return "保存路径不存在,请重新选择一个文件夹";
    case GenerateError::NoPermission: return "没有权限写入保存路径,请换一个文件夹";
    case GenerateError::DiskFull:
        // For DiskFull, `bytes` holds the size of the file to be written, shown in megabytes.
        return "磁盘已满,告白宝盒需要" + Megabytes(f.bytes) + " MB的空间,请清理磁盘或换一个文件夹";
    case GenerateError::NotRegular: return "保存路径里的amor.exe不是普通文件(可能是文件夹或设备),没有覆盖它";
    case GenerateError::Busy: return "amor.exe正被别的程序使用,请关掉它后再试";
    case GenerateError::ReadOnly: return "保存路径所在的磁盘是只读的,请换一个文件夹";
    case GenerateError::WriteFailed:
        // The system's own words appear in parentheses only when there are any.
        return f.reason.empty() ? "写入amor.exe时出错,请换一个文件夹再试"
                                : "写入amor.exe时出错(" + f.reason + "),请换一个文件夹再试";
    }
    // Reached only for a value outside the enum, which gives an empty string, the same as None.
    return {};
}

std::string EnglishMessage(const Failure &f)
{
    // The English messages quote the text's key, so a key with spaces stays readable in a
    // sentence.
    const std::string key = Quoted(Row(f.field).key);
    switch (f.code) {
    case GenerateError::None: return {};
    case GenerateError::TextTooLong:
        // The limit comes from the text's own row in the table, so each text reports its own
        // maximum.
        return key + " is " + Number(f.bytes) + " bytes long; at most " + Number(std::size_t(Row(f.field).maxBytes))
               + " bytes fit.";
    case GenerateError::TextBlockMarker:
        // The separator and marker word are taken from block.h, the same constants the check
        // searches for.
        return key + " contains " + Quoted(kFieldSeparator) + " or " + Quoted(kMarkerWord)
               + ", which the show uses to mark its texts; please remove them.";
    case GenerateError::TextNulCharacter:
        return key + " contains the character U+0000, which would cut the text short; please remove it.";
    case GenerateError::TextLoneSurrogate:
        return key + " contains half of a character (a lone UTF-16 surrogate), which cannot be stored; please remove it.";
    case GenerateError::PayloadTooLarge:
        return "the texts do not fit into the show (" + Number(f.bytes) + " of " + Number(kBlockSize) + " bytes)";
    case GenerateError::NoImage: return "no show program for the system " + Quoted(f.target);
    case GenerateError::NoPlaceholder: return "the carried show program does not hold its placeholder exactly once";
    case GenerateError::NoFolder: return "no folder to save into";
    case GenerateError::FolderMissing: return "cannot write " + f.path + ": the folder does not exist";
    case GenerateError::NoPermission: return "cannot write " + f.path + ": permission denied";
    case GenerateError::DiskFull:
        return "cannot write " + f.path + ": the disk is full (the file needs " + Megabytes(f.bytes) + " MB)";
    case GenerateError::NotRegular:
        // This message leads with the path, because nothing was overwritten.
        return f.path + " is not a regular file: it is left as it is and nothing was written";
    case GenerateError::Busy: return "cannot write " + f.path + ": it is in use by another program";
    case GenerateError::ReadOnly: return "cannot write " + f.path + ": the disk is read-only";
    case GenerateError::WriteFailed:
        // An empty reason becomes "unknown error", so the message never ends in a bare colon.
        return "cannot write " + f.path + ": " + (f.reason.empty() ? std::string("unknown error") : f.reason);
    }
    return {};
}

} // namespace amor::gen
