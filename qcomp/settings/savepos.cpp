/*
 * Keeps the position and size of the owning window as text "Left,Top,Width,Height", stored in
 * section "Pos" under the window's name. Loading applies the stored fields and moves a window that
 * would land off screen back onto it. A final write happens on destruction while Enabled.
 */
#include "settings/savepos.h"

#include "toolkit/form.h"

#include <QGuiApplication>
#include <QScreen>
#include <QStringList>

TSavePos::TSavePos(QObject *owner) : TNonVisual(owner), ini_(new TIniSave(this))
{
    ini_->SetAutoSave(true);
    ini_->SetPropName(QStringLiteral("AsString"));
    ini_->SetIniSection(QStringLiteral("Pos"));
    // Under the window's name, whenever the window gets it.
    ini_->SetIdentIsWindowName(true);
    // Traces every final save, but writes only while Enabled; it writes directly, so an unchanged
    // position is still stored.
    ini_->SetFinalSave([this] {
        TraceSavePos(QStringLiteral("Destroy SavePos: ") + ini_->EffectiveIdent());
        if (enabled_)
            ini_->WriteToIni();
    });
}

TSavePos::~TSavePos()
{
    ini_->FinalSave();
}

QSize TSavePos::ScreenSize()
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    // Without a primary screen, 1024 by 768 is assumed.
    return screen ? screen->size() : QSize(1024, 768);
}

void TSavePos::Loaded()
{
    TNonVisual::Loaded();
    // Only a window owner becomes the target; otherwise Load never runs and AsString stays empty.
    auto *window = qobject_cast<TForm *>(Owner());
    if (!window)
        return;
    target_ = window;
    ini_->Load();
}

QString TSavePos::AsString() const
{
    if (!target_)
        return QString();
    return QStringLiteral("%1,%2,%3,%4")
        .arg(target_->Left())
        .arg(target_->Top())
        .arg(target_->Width())
        .arg(target_->Height());
}

void TSavePos::SetAsString(const QString &value)
{
    if (!target_)
        return;
    int fields[4] = {target_->Left(), target_->Top(), target_->Width(), target_->Height()};
    const QStringList parts = value.split(QLatin1Char(','));
    int read[4];
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        // A missing or unreadable field keeps the current value: "10,,300" changes Left and Width
        // and keeps Top and Height.
        const int n = i < parts.size() ? parts[i].trimmed().toInt(&ok) : 0;
        read[i] = ok ? n : fields[i];
    }
    if (!noPos_) {
        fields[0] = read[0];
        fields[1] = read[1];
    }
    if (!noSize_) {
        // Negative sizes are raised to 0.
        fields[2] = qMax(0, read[2]);
        fields[3] = qMax(0, read[3]);
    }
    // A window restored out of sight could never be reached again.
    const QSize screen = ScreenSize();
    int &left = fields[0], &top = fields[1];
    const int width = fields[2], height = fields[3];
    // On a 1920 wide screen, Left 2000 becomes 0. Left -500 with Width 300 gives a right edge of
    // -200, so Left also becomes 0.
    if (left >= screen.width())
        left = 0;
    if (top >= screen.height())
        top = 0;
    if (left + width < 1)
        left = 0;
    if (top + height < 1)
        top = 0;
    target_->SetBounds(left, top, width, height);
}
