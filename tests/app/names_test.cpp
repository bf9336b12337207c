// Names on the page: every name the decoder may address exists on the page, and no
// two controls share a name (one of them would be unreachable by name).

#include "app/MainWindow.h"
#include "catalogue/Catalogue.h"
#include "catalogue/FieldNames.h"
#include "tests/common/TestSupport.h"

#include <QMap>
#include <gtest/gtest.h>

using namespace korvel;

namespace {

TEST(PageNames, EveryAddressableNameIsOnThePageAndEveryNameIsUnique) {
    test::ensureApp();
    MainWindow form({}, [] { return QList<FoundPort>(); });
    LoggerPage& page = form.page();

    QStringList addressable;
    for (const catalogue::SectionDef& section : catalogue::sections())
        for (const catalogue::RowDef& row : section.rows)
            for (const char* name : {row.field, row.captionName})
                if (name) addressable << QString::fromLatin1(name);
    for (const char* name : catalogue::settingsFieldNames())
        addressable << QString::fromLatin1(name);
    for (const char* name : catalogue::barNames())
        addressable << QString::fromLatin1(name);
    for (const QString& name : addressable) {
        ASSERT_TRUE(catalogue::isAddressableName(name.toStdString()));
        EXPECT_NE(page.find(name.toStdString()), nullptr) << name.toStdString();
    }

    // The page's own containers keep the names scripts and tests address them by.
    for (const char* name : {"Panel0", "Memo", "SendBox", "LabelNo", "scbCDat"})
        EXPECT_NE(form.findChild<QWidget*>(name), nullptr) << name;

    QMap<QString, int> counts;
    for (const QObject* o : form.findChildren<QObject*>())
        if (!o->objectName().isEmpty() && !o->objectName().startsWith(QLatin1String("qt_")))
            ++counts[o->objectName()];
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        EXPECT_EQ(it.value(), 1) << "name used " << it.value() << " times: " << it.key().toStdString();
        EXPECT_FALSE(it.key().endsWith(u'_')) << "a member's name as object name: " << it.key().toStdString();
    }
}

TEST(PageNames, UnknownNamesAreNotAddressable) {
    for (const char* name : {"LL_GK9", "ll_gk0", "LL_", "", "Panel0"})
        EXPECT_FALSE(catalogue::isAddressableName(name)) << name;
}

} // namespace
