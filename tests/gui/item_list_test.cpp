#include <QAbstractItemModelTester>
#include <QHeaderView>

#include <thread>

#include "controls/folder_tree_ctrl.h"
#include "preview/item_list.h"
#include "tests/gui/gui_test.h"

namespace {

using guitest::WaitFor;

void AddMail(const std::u16string& folder, const Text& sender = u"Ann", const Text& subject = u"Hi") {
  AppendMailRecord({folder, u"ann@example.com", sender, u"Bob ;", subject, u"Jan 05, 2010 14:03:11",
                    u"Jan 04, 2010 10:00:00", std::u16string(), u"1024  Bytes", u"Read", u"Normal", u"None",
                    u"High", StoreBody(u"body"), std::u16string(), BodyKind::kPlainText, u"\\Top\\" + folder,
                    NextRecordNumber()});
}

void AddContact(const std::u16string& folder) {
  ContactRecord c;
  c.givenName = u"Carl";
  c.surname = u"Cole";
  c.companyName = u"Acme";
  c.businessPhone = u"1";
  c.businessFax = u"2";
  c.homePhone = u"3";
  c.mobilePhone = u"4";
  c.pager = u"not listed";
  c.folderName = folder;
  c.folderPath = u"\\" + folder;
  c.recordNumber = NextRecordNumber();
  AppendContactRecord(std::move(c));
}

void AddAppointment(const std::u16string& folder) {
  AppendAppointmentRecord({folder, 2, u"Jan 02, 2010 11:00:00", u"Room 1", u" ", u"Jan 02, 2010 10:00:00", u"None",
                           u"None", u"\\" + folder, NextRecordNumber()});
}

QStringList Headers(const ItemListModel* m) {
  QStringList h;
  for (int c = 0; c < m->columnCount(); ++c) h << m->headerData(c, Qt::Horizontal).toString();
  return h;
}

QStringList Column(const ItemListModel* m, int column) {
  QStringList cells;
  for (int r = 0; r < m->rowCount(); ++r) cells << m->index(r, column).data().toString();
  return cells;
}

class ItemListTest : public testsupport::EngineTest {
 protected:
  ItemListTest() {
    ClearRecordLists();
    list_.InstallColumns(InitialColumnSet());
    list_.show();
  }
  ~ItemListTest() override {
    list_.CancelFill();
    ClearRecordLists();
  }
  void Fill(const std::u16string& folder) {
    list_.StartItemListFill(folder);
    ASSERT_TRUE(WaitFor([this] { return !list_.FillPending(); }));
  }
  ItemListModel* Model() const { return list_.Model(); }

  ItemListCtrl list_;
  QAbstractItemModelTester tester_{list_.Model(), QAbstractItemModelTester::FailureReportingMode::Fatal};
};

TEST_F(ItemListTest, StartsWithTheInitialColumnsAndGridLines) {
  EXPECT_EQ(Headers(Model()), (QStringList{"NO", "Items", "From", "E-mail Subject", "Delivery time", "Creation time",
                                           "Modification time", "Size", "Flag", "Priority", "Sensitivity",
                                           "Importance"}));
  const int widths[] = {0, 0, 150, 100, 100, 100, 100, 100, 50, 100, 150, 150};
  for (int c = 0; c < 12; ++c) EXPECT_EQ(list_.horizontalHeader()->sectionSize(c), widths[c]) << c;
  EXPECT_TRUE(list_.showGrid());
  EXPECT_FALSE(list_.FullRowSelect());
  EXPECT_EQ(list_.selectionMode(), QAbstractItemView::ExtendedSelection);
}

TEST_F(ItemListTest, FillShowsTheLastKindFoundInTheOrderContactAppointmentMail) {
  const QStringList mailSet{"NO", "Items", "From", "E-mail Subject", "Delivery Time", "Creation Time",
                            "Modification Time", "Size", "Flag", "Priority", "Sensitivity", "Importance"};
  const QStringList contactSet{"NO", "Items", "Full name", "First name", "Last name", "Company",
                               "Business Phone", "Business Fax", "Home Phone", "Mobile Phone", "Flag", "Categories"};
  const QStringList appointmentSet{"NO", "Items", "Subject", "Location", "Start", "End", "Recurrence", "Size"};
  struct Case {
    const char* name;
    bool mail, contact, appointment;
    QStringList headers;
    QString kind;
  } cases[] = {
      {"contacts", false, true, false, contactSet, "contact"},
      {"appointments", false, false, true, appointmentSet, "appointment"},
      {"mail", true, false, false, mailSet, "mail"},
      {"contacts and appointments", false, true, true, appointmentSet, "appointment"},
      {"contacts and mail", true, true, false, mailSet, "mail"},
      {"all three", true, true, true, mailSet, "mail"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    list_.CancelFill();
    ClearRecordLists();
    list_.InstallColumns(InitialColumnSet());
    if (c.contact) AddContact(u"X"), AddContact(u"X");
    if (c.appointment) AddAppointment(u"X"), AddAppointment(u"X");
    if (c.mail) AddMail(u"X"), AddMail(u"X");
    Fill(u"X");
    EXPECT_EQ(Headers(Model()), c.headers);
    EXPECT_EQ(Column(Model(), 1), QStringList({c.kind, c.kind}));
    for (int col = 2; col < Model()->columnCount(); ++col)
      EXPECT_EQ(list_.horizontalHeader()->sectionSize(col), 80) << col;
    EXPECT_EQ(list_.horizontalHeader()->sectionSize(0), 0);
    EXPECT_EQ(list_.horizontalHeader()->sectionSize(1), 0);
  }
}

TEST_F(ItemListTest, RowsCarryTheRecordFieldsAndLeaveAbsentOnesEmpty) {
  AddMail(u"M", std::nullopt, std::nullopt);
  const int mailNumber = g_recordNumber.load();
  AddContact(u"C");
  AddAppointment(u"A");
  Fill(u"M");
  ASSERT_EQ(Model()->rowCount(), 1);
  EXPECT_EQ(Model()->RowAt(0), (ItemListModel::Row{QString::number(mailNumber), "mail", "", "",
                                                   "Jan 05, 2010 14:03:11", "Jan 04, 2010 10:00:00", "",
                                                   "1024  Bytes", "Read", "Normal", "None", "High"}));
  Fill(u"C");
  ASSERT_EQ(Model()->rowCount(), 1);
  EXPECT_EQ(Model()->RowAt(0), (ItemListModel::Row{QString::number(mailNumber + 1), "contact", "", "Carl", "Cole",
                                                   "Acme", "1", "2", "3", "4", "", ""}));
  Fill(u"A");
  ASSERT_EQ(Model()->rowCount(), 1);
  EXPECT_EQ(Model()->columnCount(), 8);
  EXPECT_EQ(Model()->RowAt(0), (ItemListModel::Row{QString::number(mailNumber + 2), "appointment", "None", "Room 1",
                                                   "Jan 02, 2010 10:00:00", "Jan 02, 2010 11:00:00", "", "", "",
                                                   "", "", ""}));
}

TEST_F(ItemListTest, SameNamedFoldersAreListedTogetherAndCaseCounts) {
  AddMail(u"Inbox", u"first");
  AddMail(u"inbox", u"other case");
  AddMail(u"Archive", u"elsewhere");
  AddMail(u"Inbox", u"second, from a folder of the same name");
  Fill(u"Inbox");
  EXPECT_EQ(Column(Model(), 2), (QStringList{"first", "second, from a folder of the same name"}));

  Fill(u"Nothing here");
  EXPECT_EQ(Model()->rowCount(), 0);
  EXPECT_EQ(Headers(Model())[4], "Delivery Time") << "the previous folder's columns stay";
}

TEST_F(ItemListTest, ANewFillSupersedesARunningOne) {
  for (int i = 0; i < 20000; ++i) AddMail(u"Big", u"big");
  AddContact(u"Small");
  AddContact(u"Small");
  list_.StartItemListFill(u"Big");
  ASSERT_TRUE(WaitFor([this] { return Model()->rowCount() > 0; })) << "Big's first rows are in";
  list_.StartItemListFill(u"Small");
  ASSERT_TRUE(WaitFor([this] { return !list_.FillPending(); }));
  EXPECT_EQ(Column(Model(), 1), (QStringList{"contact", "contact"}));
}

TEST_F(ItemListTest, ScannedRowsGoOnTopNewestFirstFromAnyThread) {
  std::thread worker([this] {
    for (int n = 1; n <= 3; ++n) {
      std::array<Text, 10> columns;
      columns[0] = u"sender " + std::u16string(1, char16_t(u'0' + n));
      list_.PostScannedMessageRow(n, columns);
    }
  });
  worker.join();
  ASSERT_TRUE(WaitFor([this] { return Model()->rowCount() == 3; }));
  EXPECT_EQ(Column(Model(), 0), (QStringList{"3", "2", "1"}));
  EXPECT_EQ(Column(Model(), 1), (QStringList{"mail", "mail", "mail"}));
  EXPECT_EQ(Column(Model(), 2), (QStringList{"sender 3", "sender 2", "sender 1"}));
}

TEST_F(ItemListTest, RowsScannedBeforeAClickNeverShowUpAfterItsFill) {
  AddMail(u"Inbox", u"listed");
  std::thread worker([this] { list_.PostScannedMessageRow(99, {}); });
  worker.join();  // its row is still being gathered
  Fill(u"Inbox");
  QTest::qWait(2 * ItemListCtrl::kScannedRowsDelayMs);
  EXPECT_EQ(Column(Model(), 2), QStringList{"listed"});
}

TEST_F(ItemListTest, ModelKeepsItsContractThroughEveryOperation) {
  // tester_ watches every notice; a broken one fails the test.
  std::vector<ItemListModel::Row> rows(3);
  rows[0][0] = "a";
  Model()->AppendRows(rows);
  Model()->InsertRowsAtTop(rows);
  const int r = Model()->AppendItemRow();
  Model()->SetItemText(r, 3, "cell");
  EXPECT_EQ(Model()->index(r, 3).data().toString(), "cell");
  EXPECT_EQ(Model()->rowCount(), 7);
  list_.InstallColumns(KindColumnSet(ItemKind::Appointment));
  EXPECT_EQ(Model()->rowCount(), 0);
  Model()->AppendRows(rows);
  Model()->DeleteAllRows();
  EXPECT_EQ(Model()->rowCount(), 0);
}

class ItemListWindowTest : public guitest::GuiTest {};

TEST_F(ItemListWindowTest, ClickingAScannedFolderListsItsRecords) {
  auto* tree = Control<CFolderTreeCtrl1>(kFolderTree);
  QTreeWidgetItem* root = tree->InsertFolderItem(nullptr, "/x.pst");
  QTreeWidgetItem* inbox = tree->InsertFolderItem(root, "Inbox");
  AppendFolderRecord({u"Inbox", u"/x.pst", 1, std::u16string(), root, inbox});
  AddMail(u"Inbox", u"Ann");
  AddMail(u"Inbox", u"Bea");
  QTest::mouseClick(tree->viewport(), Qt::LeftButton, {},
                    QPoint(tree->CheckBoxRect(inbox).right() + 30, tree->visualItemRect(inbox).center().y()));
  auto* list = Control<ItemListCtrl>(kItemList);
  ASSERT_TRUE(WaitFor([&] { return !list->FillPending(); }));
  EXPECT_EQ(Column(list->Model(), 2), (QStringList{"Ann", "Bea"})) << "scan order, top to bottom";
  list->CancelFill();
}

}  // namespace
