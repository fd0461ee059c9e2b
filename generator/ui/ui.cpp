// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui.h"

#include "context.h"
#include "look.h"
#include "messagebox.h"
#include "scheduler.h"
#include "windows.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QTranslator>

namespace amor {

using namespace Qt::StringLiterals;

Notice StoreNotice(StoreProblem problem)
{
    switch (problem) {
    case StoreProblem::Busy:
        return {NoticeKind::Info, u"提示:"_s, u"告白宝盒已经在运行了,请先关闭正在运行的那一个,不要同时打开两个"_s};
    case StoreProblem::Damaged:
        return {NoticeKind::Error, u"错误:"_s,
                u"程序运行目录下以bak开头的文件已损坏,请将其删除所有以bak开头后再运行本程序"_s};
    case StoreProblem::Unreadable:
        return {NoticeKind::Error, u"错误:"_s,
                u"没有权限读取程序运行目录下以bak开头的文件,请检查这些文件及文件夹的权限后再运行本程序"_s};
    case StoreProblem::CompanionOnly:
        return {NoticeKind::Error, u"错误:"_s,
                u"程序运行目录下只有bak.EDT,缺少bak.qy,保存的文字无法读出。请放回bak.qy后再运行本程序"_s};
    case StoreProblem::CannotCreate:
        return {NoticeKind::Error, u"错误:"_s,
                u"无法在程序运行目录下创建以bak开头的配置文件,请检查该文件夹是否可写后再运行本程序"_s};
    }
    return {};
}

namespace {

// The windows' answer to a store that did not open: its notice, then the end.
bool GiveUp(GeneratorContext &context, StoreProblem problem)
{
    ShowNotice(context, StoreNotice(problem));
    EndProgram(context, 0);
    return false;
}

} // namespace

bool ClaimStoreForWindows(GeneratorContext &context)
{
    const auto claimed = context.store().claimFolder();
    return claimed ? true : GiveUp(context, claimed.error());
}

bool OpenStoreForWindows(GeneratorContext &context)
{
    if (context.store().isOpen())
        return true;
    if (!ClaimStoreForWindows(context))
        return false;
    // Every first open waits, whether or not the store is about to be made, while
    // the windows keep painting.
    if (!context.storeWaitDone()) {
        context.setStoreWaitDone();
        CurrentScheduler().wait(2000);
    }
    const auto opened = context.store().open();
    return opened ? true : GiveUp(context, opened.error());
}

int RunGeneratorUi(QApplication &app)
{
    SetUpFonts();
    // The standard dialogs (folder chooser, message boxes) speak Chinese like the
    // rest of the program when Qt's translations are installed.
    QTranslator qtTranslations;
    if (qtTranslations.load(QStringLiteral("qtbase_zh_CN"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(&qtTranslations);
    app.setQuitOnLastWindowClosed(true);
    GeneratorContext context;
    // A second generator learns at once that one is already running (notice,
    // then the program ends).
    if (!ClaimStoreForWindows(context))
        return 0;
    LoadSplashWindow(context);
    const int code = app.exec();
    context.setEnding(true);
    return code;
}

} // namespace amor
