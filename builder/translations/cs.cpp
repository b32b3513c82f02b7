// Czech texts of the wizard, stored in Windows-1250.
#include <iterator>

#include "builder/translations.h"

namespace setupkit {

namespace {

// Rows are found by their group and index, so their order is free and gaps are allowed: {2, 3} and
// group 9, for instance, have no row and TranslatedMessage returns null for them. If a pair
// appeared twice, the first row would win. Translate only the wording: %s and %d must keep their
// type and number, and no row has more than one of them. The & stands before a button's or
// option's shortcut letter, and \n breaks the line. Use only characters that Windows-1250 has,
// since the texts are written here in UTF-8 but stored in that code page.
const TranslatedText kTexts[] = {
    {0, 0, "Vítejte"},
    {0, 1, "Instalační program nainstaluje do počítače program {product}."},
    {0, 2, "<fontsize=12><b>Vítá vás průvodce instalací programu {product}</b></font>"},
    {0, 3, "Průvodce nainstaluje do počítače program {product}. Před pokračováním doporučujeme zavřít všechny ostatní aplikace."},
    {0, 4, "Pokračujte kliknutím na tlačítko Další, nebo instalaci ukončete tlačítkem Storno."},

    {1, 0, "Informace"},
    {1, 1, "Před pokračováním si přečtěte následující důležité informace."},
    {1, 2, "Až budete připraveni pokračovat v instalaci, klikněte na tlačítko Další."},

    {2, 0, "Licenční smlouva"},
    {2, 1, "Pečlivě si přečtěte následující licenční smlouvu."},
    {2, 2, "Před instalací programu {product} musíte přijmout podmínky této smlouvy."},
    {2, 4, "&Souhlasím s podmínkami licenční smlouvy"},
    {2, 5, "&Nesouhlasím s podmínkami licenční smlouvy"},

    {3, 0, "Cílová složka"},
    {3, 1, "Zvolte složku, do které bude program {product} nainstalován."},
    {3, 2, "Program {product} bude nainstalován do následující složky."},
    {3, 3, "Chcete-li instalovat do této složky, klikněte na tlačítko Další. Jinou složku zvolíte zadáním její cesty nebo tlačítkem pro procházení."},
    {3, 6, "Požadované místo:"},
    {3, 7, "Volné místo:"},
    {3, 8, "%d MB"},

    {4, 0, "Připraveno k instalaci"},
    {4, 1, "Instalační program je připraven nainstalovat do počítače program {product}."},
    {4, 2, "Klikněte na tlačítko Instalovat a zahajte instalaci, nebo na tlačítko Zpět a zkontrolujte či změňte nastavení."},
    {4, 3, "Cílová složka:\n%s"},

    {5, 0, "Probíhá instalace"},
    {5, 1, "Počkejte, než bude program {product} nainstalován do počítače."},
    {5, 2, "Soubor:"},
    {5, 3, "Soubory se kopírují do počítače."},
    {5, 4, "Počkejte, než budou staženy soubory programu {product}."},
    {5, 5, "Soubory se stahují."},

    {6, 0, "Instalace dokončena"},
    {6, 1, "Program {product} byl nainstalován."},
    {6, 2, "<fontsize=12><b>Dokončení průvodce instalací programu {product}</b></font>"},
    {6, 3, "Instalace programu {product} do počítače byla dokončena.\n\nKliknutím na tlačítko Dokončit ukončíte instalační program."},
    {6, 5, "Program {product} nelze nainstalovat:\n\n%s"},
    {6, 6, "&Zobrazit soubor Readme"},
    {6, 7, "&Spustit program {product}"},
    {6, 8, "K dokončení instalace programu {product} je nutné restartovat počítač.\n\nChcete počítač restartovat nyní?"},
    {6, 10, "Některé soubory byly používány. Budou nahrazeny po restartování počítače."},

    {7, 0, "Instalace programu {product}"},
    {7, 1, "Vyberte cílovou složku:"},
    {7, 2, "Název složky:"},
    {7, 3, "Jednotky"},
    {7, 4, "Probíhá kontrola cílové složky..."},
    {7, 5, "Název složky je neplatný. Zvolte jinou složku."},
    {7, 6, "Cílová složka neexistuje. Chcete ji vytvořit?"},
    {7, 7, "Některé soubory, které je třeba nahradit, jsou jen pro čtení. Chcete je přesto nahradit?"},
    {7, 8, "Program {product} nelze nainstalovat z následujícího důvodu:"},
    {7, 9, "Přístup k následujícímu souboru byl odepřen:\n%s"},
    {7, 10, "Následující soubor je používán:\n\n%s\n\nZavřete program, který jej používá, a akci opakujte."},
    {7, 11, "V cílové složce není dostatek volného místa na disku. Chcete přesto pokračovat?"},
    {7, 12, "Pro pokračování není k dispozici dostatek paměti."},
    {7, 13, "Instalace nebyla dokončena. Pokud ji nyní zrušíte, program {product} nebude správně nainstalován.\n\nOpravdu chcete instalaci zrušit?"},
    {7, 14, "Instalace nebyla dokončena. Pokud ji nyní ukončíte, program {product} nebude nainstalován.\n\nOpravdu chcete instalaci ukončit?"},
    {7, 15, "Instalace programu {product} nebyla dokončena."},
    {7, 16, "Následující soubor nelze otevřít:\n%s"},
    {7, 17, "Následující soubor nelze vytvořit:\n%s"},
    {7, 18, "Následující soubor je poškozen nebo jej nelze přečíst:\n%s"},
    {7, 19, "Do následujícího souboru nelze zapisovat:\n%s"},
    {7, 20, "Disk je plný."},
    {7, 21, "Následující soubor je poškozen (chyba kontrolního součtu) a nelze jej nainstalovat:\n%s"},
    {7, 22, "Přístup k následujícímu souboru byl odepřen:\n%s"},
    {7, 23, "aktualizováno"},
    {7, 24, "odebráno"},
    {7, 25, "nainstalováno"},
    {7, 26, "nelze odebrat: přístup odepřen"},
    {7, 27, "nelze nahradit: přístup odepřen"},
    {7, 28, "Vložte disk číslo %d."},
    {7, 29, "%s\n\nExistující soubor je novější než soubor, který by instalační program nainstaloval.\n\nChcete jej přesto nahradit?"},
    {7, 30, "%s\n\nExistující soubor je v jiném jazyce než soubor, který by instalační program nainstaloval.\n\nChcete jej přesto nahradit?"},
    {7, 31, "Instalační data jsou poškozena nebo neúplná."},
    {7, 32, "Následující soubor je poškozen:\n%s\n\nChcete přesto pokračovat?"},
    {7, 33, "Chcete spustit %s?"},
    {7, 34, "Chcete otevřít %s?"},
    {7, 35, "Instalace nemůže pokračovat, protože chybí požadovaný soubor."},

    {8, 0, "< &Zpět"},
    {8, 1, "&Další >"},
    {8, 2, "Storno"},
    {8, 3, "&Instalovat"},
    {8, 4, "OK"},
    {8, 5, "Storno"},
    {8, 6, "&Restartovat nyní"},
    {8, 7, "&Dokončit"},
    {8, 8, "&Později"},

    {10, 0, "Výběr verze"},
    {10, 1, "Kterou verzi programu {product} chcete nainstalovat?"},
    {10, 2, "Vyberte verzi, kterou chcete nainstalovat, a klikněte na tlačítko Další."},

    {13, 0, "Výběr jazyka"},
    {13, 1, "Zvolte jazyk, který se použije během instalace."},
    {13, 2, "Vyberte jazyk a klikněte na tlačítko Další."},

    // The uninstaller's texts.
    {14, 0, "Odinstalace programu {product}"},
    {14, 1, "Chcete odebrat program {product} a všechny jeho součásti?"},
    {14, 2, "Probíhá odebírání programu {product} z počítače..."},
    {14, 3, "Program {product} byl odebrán z počítače."},
    {14, 4, "Některé soubory se používají. Budou odebrány při restartování systému Windows."},
    {14, 5, "Tyto složky obsahují soubory, které nebyly nainstalovány, a zůstanou zachovány:\n%s"},
    {14, 6, "Následující položky nelze odebrat:\n%s"},
    {14, 7, "Tento soubor se používá:\n%s\n\nZavřete program, který jej používá, a klikněte na Opakovat, nebo klikněte na Storno a soubor bude odebrán při restartování systému Windows."},
};

}  // namespace

// `extern` is needed because a const object at namespace scope is otherwise private to its source
// file, and translations.cpp could not link to it. The single language id leaves the rest of the
// array zero, which provides the end mark that FindTranslation's loop stops at. Another id with
// the same low ten bits still arrives here through the fallback: 0x0805 & 0x3FF and 0x0405 & 0x3FF
// are both 0x005. That fallback reads only the first id, so the main one must stay in front.
// std::size keeps the count right when rows are added or removed.
extern const Translation kCzech = {"cs", "Čeština", 1250, {0x0405}, kTexts, std::size(kTexts)};

}  // namespace setupkit
