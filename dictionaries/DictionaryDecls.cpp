#include "DictionaryWindow.h"

#include "EngineError.h"

namespace orvelan {

const std::vector<DictionaryDecl> &dictionaryDecls()
{
    // The column caption "Диагноз MKB-10" of the intoxications and reanimation dictionaries is
    // written with Latin M, K and B, as the department has always had it.
    static const std::vector<DictionaryDecl> decls = {
        //  window    caption                                          client size  table      data source     file            field           column caption             closes table
        {"TForm2", "Диагноз МКБ-10 терапия",                       {492, 320}, "Table1",  "DataSource1",  "DIAGNOZ.db",   "NAME_DIAGNOZ", "Диагноз МКБ-10 терапия", true},
        {"TForm3", "Диагноз МКБ-10 умершие клинический",           {492, 320}, "Table15", "DataSource15", "TYPE_WORK.db", "NAME_LONG",    "Диагноз МКБ-10",         true},
        {"TForm4", "Диагноз МКБ-10 отравления",                    {492, 320}, "Table13", "DataSource13", "OT_R.db",      "MKB",          "Диагноз MKB-10",         false},
        {"TForm5", "Диагоз МКБ-10 реанимация",                     {484, 269}, "Table14", "DataSource14", "OT_R1.db",     "MKB",          "Диагноз MKB-10",         false},
        {"TForm7", "Диагноз МКБ-10 умершие патологоанатомический", {492, 320}, "Table16", "DataSource16", "PATANATOM.db", "NAME_LONG",    "Диагноз МКБ-10",         false},
    };
    return decls;
}

const DictionaryDecl &dictionaryDecl(const QString &window)
{
    for (const DictionaryDecl &d : dictionaryDecls())
        if (d.window == window)
            return d;
    throw EngineError(QStringLiteral("Окно справочника «%1» не описано").arg(window));
}

}  // namespace orvelan
