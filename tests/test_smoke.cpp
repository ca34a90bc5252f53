/*
 * Builds the form once and checks that Image1's 321 by 320 picture is black and Label1 reads
 * "TIME: 0".
 */
#include "support/TestSupport.h"

#include <QtTest>

class SmokeTest : public QObject {
    Q_OBJECT
  private slots:
    void startsWithBlackPanes() {
        TForm1* form = MakeForm();
        QVERIFY(AllPixels(form->Image1->Picture(), QRect(0, 0, 321, 320), qRgb(0, 0, 0)));
        QCOMPARE(form->Label1->Caption(), std::string("TIME: 0"));
    }
};

QTEST_MAIN(SmokeTest)
#include "test_smoke.moc"
