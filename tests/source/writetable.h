// Writes a table file of the catalogue (in the current table folder) with rows given as
// field=value pairs; a field the table does not have fails the test.
#pragma once

#include <gtest/gtest.h>

#include <QList>
#include <QVariantMap>

#include "orders/tablefiles.h"
#include "tables/memtable.h"
#include "tables/queryops.h"

inline void WriteTable(const QString &file, const QList<QVariantMap> &rows)
{
    const TTableLayout *layout = FindTableLayout(file);
    ASSERT_NE(layout, nullptr) << file.toStdString();
    TMemTable t;
    t.CreateDataSet(layout->Fields);
    for (const QVariantMap &row : rows) {
        ASSERT_TRUE(t.Insert());
        for (auto it = row.begin(); it != row.end(); ++it)
            ASSERT_TRUE(t.SetValue(it.key(), it.value())) << it.key().toStdString();
        ASSERT_TRUE(t.Post());
    }
    ASSERT_TRUE(t.SaveToFile(TablePath(file)));
}
