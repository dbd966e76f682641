// Shared set-up of the widget tests: a toolkit application on the test
// server with deterministic fonts, and helpers to build text widgets.
#pragma once

#include <gtest/gtest.h>

#include "xtest_support.h"

#include <Xm/RendTextP.h>
#include <Xm/ScrollBar.h>
#include <Xm/ScrolledW.h>
#include <Xm/Text.h>

#include <string>
#include <vector>

namespace vexa::widgets_test {

// Warnings of the toolkit, kept for inspection instead of printed.
std::vector<std::string>& warnings();

class XFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // A render table with renditions tagged "plain" (font "fixed"), and
    // any extra renditions the test adds with add_rendition.
    XmRenderTable table();
    void add_rendition(const char* tag, const char* font, const char* fg = nullptr, unsigned char underline = XmAS_IS,
                       unsigned char strike = XmAS_IS);
    // Replaces the whole table by one font set tagged "plain".
    void use_font_set(const char* font);

    // An application-defined scrolled window of the given size under the shell.
    Widget scrolled_window(Widget parent, const char* name, int width, int height);

    // Realizes the shell and handles events until idle.
    void show();
    void pump() { xtest::pump(app.context); }
    Pixel pixel(const char* name) { return xtest::named_pixel(app.display, name); }

    xtest::App app;
    Widget form = nullptr; // a bulletin board filling the shell
    XmRenderTable table_ = nullptr;
};

// configureRenditionCallback handler that answers every line with the tag
// in client data and records the lines asked for.
struct LineLog {
    const char* tag = "plain";
    std::vector<int> lines;
    // Per-line tags (1-based line -> tag); default `tag` elsewhere.
    std::vector<std::pair<int, const char*>> special;
};
void answer_tag(Widget, XtPointer client, XtPointer call);

int int_resource(Widget w, const char* name);
std::string text_of(Widget w);

} // namespace vexa::widgets_test
