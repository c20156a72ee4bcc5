/*
 * Gives each dictionary declaration a window class of the same name, so the window can be created
 * by its type and a parent alone.
 */
#pragma once

#include "DictionaryWindow.h"

namespace orvelan {

// The five ICD-10 diagnosis dictionary windows, one per dictionary table.
class TForm2 : public DictionaryWindow {
public:
    // The name must match a declaration's window exactly, or dictionaryDecl throws EngineError
    // before any widget is built.
    explicit TForm2(QWidget *parent = nullptr) : DictionaryWindow(dictionaryDecl(QStringLiteral("TForm2")), parent) {}
};

class TForm3 : public DictionaryWindow {
public:
    explicit TForm3(QWidget *parent = nullptr) : DictionaryWindow(dictionaryDecl(QStringLiteral("TForm3")), parent) {}
};

class TForm4 : public DictionaryWindow {
public:
    explicit TForm4(QWidget *parent = nullptr) : DictionaryWindow(dictionaryDecl(QStringLiteral("TForm4")), parent) {}
};

class TForm5 : public DictionaryWindow {
public:
    explicit TForm5(QWidget *parent = nullptr) : DictionaryWindow(dictionaryDecl(QStringLiteral("TForm5")), parent) {}
};

class TForm7 : public DictionaryWindow {
public:
    explicit TForm7(QWidget *parent = nullptr) : DictionaryWindow(dictionaryDecl(QStringLiteral("TForm7")), parent) {}
};

}  // namespace orvelan
