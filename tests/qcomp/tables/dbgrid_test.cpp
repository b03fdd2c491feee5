#include "qcomp/settings/settingsfixture.h"
#include "settings/dbgridini.h"
#include "tables/gridlink.h"
#include "tables/memtable.h"
#include "tables/tablemodel.h"
#include "toolkit/component.h"
#include "toolkit/form.h"

#include <QHeaderView>
#include <QTableView>

using TableGridSandbox = SettingsSandbox;

// The ini-bound grid over a live table: its stored widths apply by field, and edits of the
// table neither reset them nor lose the operator's place.
TEST_F(TableGridSandbox, IniGridKeepsItsWidthsOverALiveTable)
{
    WriteFile(ProgIni(), "[FormA-Params]\nGrid=Len=90,Nr=30\n");
    TForm form;
    form.SetName("FormA");
    QString error;
    ASSERT_TRUE(form.LoadLayout("object FormA: TForm\n  object Grid: TDBGridIni\n  end\nend\n", &error))
        << error.toStdString();
    auto *grid = qobject_cast<TDBGridIni *>(FindComponent(&form, "Grid"));
    ASSERT_NE(grid, nullptr);
    grid->Ini()->SetGenName(QString());

    TMemTable lines;
    lines.CreateDataSet({TFieldDef::Of("Nr", TFieldType::SmallInt), TFieldDef::Of("Len", TFieldType::Float)});
    for (int i = 1; i <= 3; ++i) {
        lines.Insert();
        lines.SetValue("Nr", i);
        lines.SetValue("Len", 1000.0 * i);
        ASSERT_TRUE(lines.Post());
    }
    BindGrid(grid, &lines, {"Nr", "Len"});
    EXPECT_EQ(grid->AsString(), "Len=90,Nr=30"); // Len moved first, both widths from the settings
    lines.SetRecNo(2);
    ASSERT_TRUE(lines.Edit());
    lines.SetValue("Len", 5);
    ASSERT_TRUE(lines.Post());
    lines.Insert();
    lines.SetValue("Nr", 4);
    ASSERT_TRUE(lines.Post());
    EXPECT_EQ(grid->AsString(), "Len=90,Nr=30");
    EXPECT_EQ(grid->Model()->rowCount(), 4);
    EXPECT_EQ(grid->Model()->data(grid->Model()->index(2, 1)).toString(), "5");
    EXPECT_EQ(grid->View()->currentIndex().row(), 3); // the new record is current
}
