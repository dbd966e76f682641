// Collection classes and the string class.
#include <gtest/gtest.h>

#include "fxds/fxStr.h"
#include "mcl/plox.h"

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

TEST(PloxCString, EditsAndSearches)
{
    PLOX_CString s("alpha beta");
    EXPECT_EQ(s.GetLength(), 10);
    // Searching from 7 starts past "beta" at 6, so -1. Find('a', 1) skips index 0 and finds the
    // final 'a' of "alpha" at 4.
    EXPECT_EQ(s.Find("beta"), 6);
    EXPECT_EQ(s.Find("beta", 7), -1);
    EXPECT_EQ(s.Find('a', 1), 4);
    EXPECT_EQ(s.ReverseFind('a'), 9);
    EXPECT_STREQ(s.Left(5), "alpha");
    EXPECT_STREQ(s.Right(4), "beta");
    EXPECT_STREQ(s.Mid(6), "beta");
    EXPECT_STREQ(s.Mid(6, 2), "be");
    // Out of range positions are clipped, never fault.
    EXPECT_STREQ(s.Mid(40), "");
    EXPECT_STREQ(s.Left(-3), "");
    EXPECT_STREQ(s.Right(99), "alpha beta");
    // Reading past the end gives NUL. SetAt past the end is ignored, so the string is unchanged.
    EXPECT_EQ(s.GetAt(99), '\0');
    s.SetAt(99, 'x');
    EXPECT_STREQ(s, "alpha beta");

    s += '!';
    s += PLOX_CString(" ok");
    EXPECT_STREQ(s, "alpha beta! ok");
    EXPECT_EQ(s.CompareNoCase("ALPHA BETA! OK"), 0);
    // Compare is case-sensitive, unlike CompareNoCase.
    EXPECT_NE(s.Compare("ALPHA BETA! OK"), 0);
    s.MakeUpper();
    EXPECT_STREQ(s, "ALPHA BETA! OK");

    PLOX_CString f;
    f.Format("%s %d of %d", "Difference", 3, 12);
    EXPECT_STREQ(f, "Difference 3 of 12");
    // A null pointer builds an empty string.
    PLOX_CString nul(static_cast<const char *>(nullptr));
    EXPECT_TRUE(nul.IsEmpty());

    PLOX_CString t("  padded \t");
    t.TrimLeft();
    t.TrimRight();
    EXPECT_STREQ(t, "padded");

    PLOX_CString b;
    // GetBuffer(16) gives writable space, and ReleaseBuffer recomputes the length from the
    // terminator, here 3.
    std::snprintf(b.GetBuffer(16), 16, "%s", "raw");
    b.ReleaseBuffer();
    EXPECT_EQ(b.GetLength(), 3);
    EXPECT_TRUE(b == "raw");
}

TEST(PloxArrays, GrowShrinkAndBounds)
{
    PLOX_CStringArray a;
    EXPECT_EQ(a.GetUpperBound(), -1);
    a.Add("one");
    a.Add(PLOX_CString("three"));
    a.InsertAt(1, "two");
    ASSERT_EQ(a.GetSize(), 3);
    EXPECT_STREQ(a[1], "two");
    // Growing to index 5 makes the size 6; slots 3 and 4 are filled with empty strings.
    a.SetAtGrow(5, "six");
    EXPECT_EQ(a.GetSize(), 6);
    EXPECT_STREQ(a.ElementAt(4), "");
    EXPECT_STREQ(a.ElementAt(-1), "");
    // The count of 10 is clipped to the 3 elements from index 3, leaving 3. The next two calls are
    // out of range and change nothing.
    a.RemoveAt(3, 10);
    EXPECT_EQ(a.GetSize(), 3);
    a.RemoveAt(7);
    a.SetAt(9, "ignored");
    EXPECT_EQ(a.GetSize(), 3);
    PLOX_CStringArray b;
    b.Copy(a);
    b.Append(a);
    EXPECT_EQ(b.GetSize(), 6);
    EXPECT_STREQ(b[5], "three");

    PLOX_CPtrArray p;
    int x = 0;
    p.Add(&x);
    EXPECT_EQ(p[0], &x);
    // An index past the end reads as null.
    EXPECT_EQ(p[1], nullptr);
}

TEST(PloxTime, SpansFormatsAndFileStatus)
{
    // With TZ set to UTC, the broken-down fields and Format do not depend on the host's zone.
    setenv("TZ", "UTC", 1);
    tzset();
    PLOX_CTime t(2024, 2, 29, 13, 5, 9);
    EXPECT_EQ(t.GetYear(), 2024);
    EXPECT_EQ(t.GetMonth(), 2);
    EXPECT_EQ(t.GetDay(), 29);
    EXPECT_STREQ(t.Format("%Y-%m-%d %H:%M:%S"), "2024-02-29 13:05:09");
    EXPECT_STREQ(t.Format(""), "");
    PLOX_CTimeSpan span(1, 2, 3, 4);
    // 1 day, 2 h, 3 min, 4 s = 86400 + 7200 + 180 + 4 = 93784 seconds.
    EXPECT_EQ(span.GetTotalSeconds(), 93784);
    EXPECT_EQ(span.GetDays(), 1);
    EXPECT_EQ(span.GetHours(), 2);
    EXPECT_EQ(span.GetMinutes(), 3);
    EXPECT_EQ(span.GetSeconds(), 4);
    EXPECT_EQ((t + span) - t, span);

    char path[] = "/tmp/plox_statXXXXXX";
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, "12345", 5), 5);
    close(fd);
    PLOX_CFileStatus st;
    ASSERT_TRUE(PLOX_CFile::GetStatus(path, st));
    EXPECT_EQ(st.m_size, 5);
    unlink(path);
    // Once the file is unlinked, GetStatus reports failure, as it does for an empty path.
    EXPECT_FALSE(PLOX_CFile::GetStatus(path, st));
    EXPECT_FALSE(PLOX_CFile::GetStatus("", st));
}

TEST(FxStr, BuildsFindsAndCuts)
{
    fxStr s("path@~/main/4");
    EXPECT_EQ(s.length(), 13u);
    EXPECT_EQ(s.find(0, "@~"), 4u);
    // When nothing is found, find returns length(), 13 here, not a negative value.
    EXPECT_EQ(s.find(5, "@~"), s.length());
    EXPECT_EQ(s.extract(0, 4), fxStr("path"));
    EXPECT_EQ(s.extract(40, 2), fxStr(""));
    // The count is clipped at the end, leaving "path". An extract starting past the end gives "",
    // and indexing past the end gives NUL.
    s.remove(4, 100);
    EXPECT_EQ(s, "path");
    s.insert("/", 0);
    s.append(".txt");
    EXPECT_EQ(s, "/path.txt");
    s.uppercase();
    EXPECT_EQ(s, "/PATH.TXT");
    EXPECT_EQ(fxStr::format("%d-%s", 7, "x"), "7-x");
    EXPECT_EQ(fxStr(nullptr), "");
    EXPECT_EQ(s[100], '\0');
}
