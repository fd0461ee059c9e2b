// The show program. Start-up reads the content slot; the windows and the
// timeline come from the show application library.
#include "contentblock.h"
#include "slot.h"

#include <QApplication>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const QList<QByteArray> fields = amor::ParseContentBlock(amor::ReadContentSlot());
    Q_UNUSED(fields);
    return 0;
}
