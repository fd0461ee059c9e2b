// SPDX-License-Identifier: GPL-3.0-or-later
// The store's format built for Windows (under Wine) against the Linux build:
// libsodium gives the same key and ciphertext, a store written by the Linux
// generator opens on Windows, and one sealed on Windows opens in the Linux generator.
#include "context.h"
#include "gb18030.h"
#include "settingsstore.h"
#include "core/store/format.h"
#include "winetest.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <sodium.h>

namespace {

QString WinePath(const QString &unix) { return QStringLiteral("Z:") + QString(unix).replace(u'/', u'\\'); }

const QString kExe = QStringLiteral(AMOR_BIN_DIR "/amor-store-check.exe");

TEST(Win32Store, LibsodiumGivesTheSameKeyAndCiphertext)
{
    QTemporaryDir dir;
    const wine::Run run = wine::Exe(kExe, {QStringLiteral("vectors")}, dir.path());
    ASSERT_EQ(run.code, 0) << run.err.constData();

    amor::store::Salt salt;
    for (std::size_t i = 0; i < salt.size(); ++i)
        salt[i] = static_cast<unsigned char>(i);
    amor::store::Key key;
    ASSERT_TRUE(amor::store::DeriveKey(amor::Utf8ToGb18030("松风明月"), salt, {}, &key));
    unsigned char nonce[crypto_aead_xchacha20poly1305_ietf_NPUBBYTES] = {7};
    const QByteArray plain("\xCE\xD2\xB0\xAE\xC4\xE3");
    unsigned char sealed[64];
    unsigned long long len = 0;
    crypto_aead_xchacha20poly1305_ietf_encrypt(sealed, &len, reinterpret_cast<const unsigned char *>(plain.data()),
                                               std::size_t(plain.size()), nullptr, 0, nullptr, nonce, key.bytes.data());
    const QByteArray expected = "key " + QByteArray(reinterpret_cast<const char *>(key.bytes.data()), 32).toHex()
                                + "\nseal " + QByteArray(reinterpret_cast<const char *>(sealed), int(len)).toHex() + "\n";
    EXPECT_EQ(QByteArray(run.out).replace("\r\n", "\n"), expected);
}

TEST(Win32Store, StoresOpenOnTheOtherPlatform)
{
    QTemporaryDir dir;
    amor::ShowTexts texts;
    texts.confession = QStringLiteral("我爱你 ❤ 😀");
    texts.closing = QStringLiteral("永远");
    texts.heartWords = QStringLiteral("心");
    texts.afterFlowers = QStringLiteral("花");
    {
        amor::GeneratorContext context(dir.path());
        ASSERT_TRUE(context.store().open());
        ASSERT_TRUE(context.store().saveTexts(texts));
    }

    // Linux -> Windows: the same fields and values.
    const wine::Run opened = wine::Exe(kExe, {QStringLiteral("open"), WinePath(dir.path())}, dir.path());
    ASSERT_EQ(opened.code, 0) << opened.err.constData();
    amor::store::Contents contents;
    ASSERT_EQ(amor::store::OpenPair(wine::ReadAll(dir.filePath("bak.qy")).toStdString(),
                                    wine::ReadAll(dir.filePath("bak.EDT")).toStdString(),
                                    [](const amor::store::Salt &s, const amor::store::KdfParams &k, amor::store::Key *key) {
                                        return amor::store::DeriveKey(amor::Utf8ToGb18030("松风明月"), s, k, key);
                                    },
                                    &contents),
              amor::store::ReadError::None);
    QByteArray expected;
    for (std::size_t f = 0; f < contents.fields.size(); ++f)
        expected += QByteArray::fromStdString(contents.fields[f]).toHex() + ' '
                    + QByteArray::fromStdString(contents.records[0][f]).toHex() + '\n';
    EXPECT_EQ(QByteArray(opened.out).replace("\r\n", "\n"), expected);
    EXPECT_TRUE(expected.contains(QByteArray::fromStdString(amor::Utf8ToGb18030(texts.confession.toStdString())).toHex()));

    // Windows -> Linux: a confession sealed anew on Windows reads back in the generator.
    const QString fromWindows = QStringLiteral("来自窗口的话❤");
    const wine::Run set = wine::Exe(
        kExe,
        {QStringLiteral("set"), WinePath(dir.path()), QString::fromLatin1(QByteArray("表白的话").toHex()),
         QString::fromLatin1(QByteArray::fromStdString(amor::Utf8ToGb18030(fromWindows.toStdString())).toHex())},
        dir.path());
    ASSERT_EQ(set.code, 0) << set.err.constData();
    amor::GeneratorContext context(dir.path());
    ASSERT_TRUE(context.store().open());
    const amor::ShowTexts back = context.store().storedTexts();
    EXPECT_EQ(back.confession, fromWindows);
    EXPECT_EQ(back.closing, texts.closing);
}

} // namespace
