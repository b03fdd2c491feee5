#include "settings/fieldgrid.h"
#include "tables/gridlink.h"
#include "tables/memtable.h"
#include "tables/tablemodel.h"

#include <QHeaderView>
#include <QTableView>
#include <gtest/gtest.h>

TEST(GridLink, TheGridShowsTheCursorLive)
{
    TMemTable master;
    master.CreateDataSet({TFieldDef::Str("OrderNr", 20), TFieldDef::Of("Qty", TFieldType::Float)});
    for (int i = 0; i < 5; ++i) {
        master.Insert();
        master.SetValue("OrderNr", QString::number(1000 + i));
        master.SetValue("Qty", i);
        ASSERT_TRUE(master.Post());
    }
    TMemTable shown;
    shown.CloneCursor(&master, true);
    TFieldGrid grid;
    grid.resize(400, 300);
    TTableModel *model = BindGrid(&grid, &shown, {"Qty", "OrderNr"});
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(grid.ColumnField(0), "Qty");
    EXPECT_EQ(grid.FindColumn("ordernr"), 1);
    grid.SetColumnWidth(1, 123);

    // The cursor moves: the grid's current row follows; the operator picks a row: the cursor
    // follows.
    shown.SetRecNo(3);
    EXPECT_EQ(grid.View()->currentIndex().row(), 3);
    grid.View()->setCurrentIndex(model->index(1, 0));
    EXPECT_EQ(shown.Text("OrderNr"), "1001");

    // An edit in another clone shows at once; the grid keeps its widths and current row.
    ASSERT_TRUE(master.Locate("OrderNr", {"1001"}));
    master.Edit();
    master.SetValue("Qty", 42);
    ASSERT_TRUE(master.Post());
    EXPECT_EQ(model->data(model->index(1, 0)).toString(), "42");
    EXPECT_EQ(grid.ColumnWidth(1), 123);
    EXPECT_EQ(grid.View()->currentIndex().row(), 1);
    // Rows added elsewhere appear.
    master.Insert();
    master.SetValue("OrderNr", "2000");
    ASSERT_TRUE(master.Post());
    EXPECT_EQ(model->rowCount(), 6);
    EXPECT_EQ(model->data(model->index(5, 1)).toString(), "2000");
}
