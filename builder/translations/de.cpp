// German texts of the wizard, stored in Windows-1252.
#include <iterator>

#include "builder/translations.h"

namespace setupkit {

namespace {

// Supplies the German wording of the installer and uninstaller as rows of two numbers and a text,
// which kGerman below publishes together with their count. The pair identifies a text, not its
// place in the array: the numbering has gaps, as {2, 2} is followed by {2, 4} and group 8 by group
// 10, so a new row needs its own explicit pair. Prose that quotes a button must keep to that
// button's label: „Weiter“ matches {8, 1}, „Zurück“ {8, 0} and „Fertig stellen“ {8, 7}. The
// typographic quotes are characters of Windows-1252 and, unlike a plain double quote, do not end
// the C++ literal.
const TranslatedText kTexts[] = {
    {0, 0, "Willkommen"},
    {0, 1, "{product} wird auf Ihrem Computer installiert."},
    {0, 2, "<fontsize=12><b>Willkommen beim Setup-Assistenten für {product}</b></font>"},
    {0, 3, "Der Setup-Assistent installiert {product} auf Ihrem Computer. Es wird empfohlen, alle anderen Anwendungen zu schließen, bevor Sie fortfahren."},
    {0, 4, "Klicken Sie auf „Weiter“, um fortzufahren, oder auf „Abbrechen“, um das Setup zu beenden."},

    {1, 0, "Informationen"},
    {1, 1, "Bitte lesen Sie die folgenden wichtigen Informationen, bevor Sie fortfahren."},
    {1, 2, "Klicken Sie auf „Weiter“, wenn Sie mit dem Setup fortfahren möchten."},

    {2, 0, "Lizenzvertrag"},
    {2, 1, "Bitte lesen Sie den folgenden Lizenzvertrag sorgfältig durch."},
    {2, 2, "Sie müssen die Bedingungen dieses Vertrags annehmen, bevor Sie {product} installieren können."},
    {2, 4, "Ich &akzeptiere die Bedingungen des Lizenzvertrags"},
    {2, 5, "Ich akzeptiere die Bedingungen des Lizenzvertrags &nicht"},

    {3, 0, "Zielordner"},
    {3, 1, "Wählen Sie den Ordner, in den {product} installiert werden soll."},
    {3, 2, "{product} wird in den folgenden Ordner installiert."},
    {3, 3, "Klicken Sie auf „Weiter“, um fortzufahren. Einen anderen Ordner können Sie eingeben oder über die Schaltfläche daneben auswählen."},
    {3, 6, "Benötigter Speicherplatz:"},
    {3, 7, "Verfügbarer Speicherplatz:"},
    {3, 8, "%d MB"},

    {4, 0, "Bereit zur Installation"},
    {4, 1, "Das Setup ist bereit, {product} auf Ihrem Computer zu installieren."},
    {4, 2, "Klicken Sie auf „Installieren“, um die Installation zu starten, oder auf „Zurück“, um Ihre Einstellungen zu überprüfen oder zu ändern."},
    {4, 3, "Zielordner:\n%s"},

    {5, 0, "Installation"},
    {5, 1, "Bitte warten Sie, während {product} auf Ihrem Computer installiert wird."},
    {5, 2, "Datei:"},
    {5, 3, "Die Dateien werden auf Ihren Computer kopiert."},
    {5, 4, "Bitte warten Sie, während die Dateien von {product} heruntergeladen werden."},
    {5, 5, "Die Dateien werden heruntergeladen."},

    {6, 0, "Setup abgeschlossen"},
    {6, 1, "{product} wurde installiert."},
    {6, 2, "<fontsize=12><b>Der Setup-Assistent für {product} wird abgeschlossen</b></font>"},
    {6, 3, "{product} wurde erfolgreich auf Ihrem Computer installiert.\n\nKlicken Sie auf „Fertig stellen“, um das Setup zu beenden."},
    {6, 5, "{product} konnte nicht installiert werden:\n\n%s"},
    {6, 6, "&Infodatei anzeigen"},
    {6, 7, "{product} &starten"},
    {6, 8, "Um die Installation von {product} abzuschließen, muss das Setup den Computer neu starten.\n\nMöchten Sie den Computer jetzt neu starten?"},
    {6, 10, "Einige Dateien waren in Gebrauch. Sie werden beim nächsten Neustart des Computers ersetzt."},

    {7, 0, "{product} Setup"},
    {7, 1, "Wählen Sie den Zielordner:"},
    {7, 2, "Ordnername:"},
    {7, 3, "Laufwerke"},
    {7, 4, "Der Zielordner wird geprüft..."},
    {7, 5, "Der Ordnername ist ungültig. Bitte wählen Sie einen anderen Ordner."},
    {7, 6, "Der Zielordner existiert nicht. Soll er erstellt werden?"},
    {7, 7, "Einige Dateien, die ersetzt werden müssen, sind schreibgeschützt. Möchten Sie sie trotzdem ersetzen?"},
    {7, 8, "{product} kann aus folgendem Grund nicht installiert werden:"},
    {7, 9, "Der Zugriff auf die folgende Datei wurde verweigert:\n%s"},
    {7, 10, "Die folgende Datei wird gerade verwendet:\n\n%s\n\nSchließen Sie das Programm, das sie verwendet, und versuchen Sie es erneut."},
    {7, 11, "Im Zielordner ist nicht genügend freier Speicherplatz vorhanden. Möchten Sie trotzdem fortfahren?"},
    {7, 12, "Es ist nicht genügend Arbeitsspeicher vorhanden, um fortzufahren."},
    {7, 13, "Die Installation ist noch nicht abgeschlossen. Wenn Sie jetzt abbrechen, wird {product} nicht vollständig installiert.\n\nMöchten Sie die Installation wirklich abbrechen?"},
    {7, 14, "Das Setup ist noch nicht abgeschlossen. Wenn Sie es jetzt beenden, wird {product} nicht installiert.\n\nMöchten Sie das Setup wirklich beenden?"},
    {7, 15, "Die Installation von {product} wurde nicht abgeschlossen."},
    {7, 16, "Die folgende Datei kann nicht geöffnet werden:\n%s"},
    {7, 17, "Die folgende Datei kann nicht erstellt werden:\n%s"},
    {7, 18, "Die folgende Datei ist beschädigt oder kann nicht gelesen werden:\n%s"},
    {7, 19, "In die folgende Datei kann nicht geschrieben werden:\n%s"},
    {7, 20, "Der Datenträger ist voll."},
    {7, 21, "Die folgende Datei ist beschädigt (Prüfsummenfehler) und kann nicht installiert werden:\n%s"},
    {7, 22, "Der Zugriff auf die folgende Datei wurde verweigert:\n%s"},
    {7, 23, "aktualisiert"},
    {7, 24, "entfernt"},
    {7, 25, "installiert"},
    {7, 26, "kann nicht entfernt werden: Zugriff verweigert"},
    {7, 27, "kann nicht ersetzt werden: Zugriff verweigert"},
    {7, 28, "Bitte legen Sie Datenträger %d ein."},
    {7, 29, "%s\n\nDie vorhandene Datei ist neuer als die Datei, die das Setup installieren würde.\n\nMöchten Sie sie trotzdem ersetzen?"},
    {7, 30, "%s\n\nDie vorhandene Datei hat eine andere Sprache als die Datei, die das Setup installieren würde.\n\nMöchten Sie sie trotzdem ersetzen?"},
    {7, 31, "Die Setup-Daten sind beschädigt oder unvollständig."},
    {7, 32, "Die folgende Datei ist beschädigt:\n%s\n\nMöchten Sie trotzdem fortfahren?"},
    {7, 33, "Möchten Sie %s ausführen?"},
    {7, 34, "Möchten Sie %s öffnen?"},
    {7, 35, "Das Setup kann nicht fortgesetzt werden, weil eine erforderliche Datei fehlt."},

    {8, 0, "< &Zurück"},
    {8, 1, "&Weiter >"},
    {8, 2, "Abbrechen"},
    {8, 3, "&Installieren"},
    {8, 4, "OK"},
    {8, 5, "Abbrechen"},
    {8, 6, "Jetzt &neu starten"},
    {8, 7, "&Fertig stellen"},
    {8, 8, "&Später"},

    {10, 0, "Version wählen"},
    {10, 1, "Welche Version von {product} möchten Sie installieren?"},
    {10, 2, "Wählen Sie eine Version und klicken Sie auf „Weiter“."},

    {13, 0, "Sprache wählen"},
    {13, 1, "Wählen Sie die Sprache für die Installation."},
    {13, 2, "Wählen Sie eine Sprache und klicken Sie auf „Weiter“."},

    // The uninstaller's texts.
    {14, 0, "Deinstallation von {product}"},
    {14, 1, "Möchten Sie {product} und alle zugehörigen Komponenten entfernen?"},
    {14, 2, "{product} wird von Ihrem Computer entfernt..."},
    {14, 3, "{product} wurde von Ihrem Computer entfernt."},
    {14, 4, "Einige Dateien werden verwendet. Sie werden beim nächsten Neustart von Windows entfernt."},
    {14, 5, "Diese Ordner enthalten Dateien, die nicht installiert wurden, und bleiben erhalten:\n%s"},
    {14, 6, "Folgendes konnte nicht entfernt werden:\n%s"},
    {14, 7, "Diese Datei wird verwendet:\n%s\n\nSchließen Sie das Programm, das sie verwendet, und klicken Sie auf „Wiederholen“, oder klicken Sie auf „Abbrechen“, um sie beim nächsten Neustart von Windows zu entfernen."},
};

}  // namespace

// The extern keyword matters because a const object at namespace scope otherwise gets internal
// linkage, and other translation units could not link to it; kTexts stays private in the unnamed
// namespace and is reached only through this object. The hexadecimal values are Windows language
// identifiers, with the primary language in the low ten bits and the sublanguage above them:
// 0x0C07 is (3 << 10) | 0x07, Austrian German. All five share primary language 0x07, so the
// regional variants get the same texts. std::size counts the rows at compile time, so an added or
// removed row needs no change here.
extern const Translation kGerman = {"de", "Deutsch", 1252, {0x0407, 0x0807, 0x0C07, 0x1007, 0x1407}, kTexts, std::size(kTexts)};

}  // namespace setupkit
