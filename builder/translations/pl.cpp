// Polish texts of the wizard, stored in Windows-1250.
#include <iterator>

#include "builder/translations.h"

namespace setupkit {

namespace {

// Polish nouns change their endings with the case, but a product name put in for {product} cannot.
// Each row with the name therefore sets the noun "program" or "programu" before it, which carries
// the ending, and verbs such as "został zainstalowany" agree with that noun and not with the name.
// Keep this pattern in new rows. In the same way {7, 28} says "dysk numer %d", so that the wording
// fits whatever number is put in. An & comes before the letter that serves as access key: "<
// &Wstecz" takes W and "&Dalej >" takes D, so the two captions do not compete for a key.
const TranslatedText kTexts[] = {
    {0, 0, "Witamy"},
    {0, 1, "Instalator zainstaluje program {product} na tym komputerze."},
    {0, 2, "<fontsize=12><b>Witamy w kreatorze instalacji programu {product}</b></font>"},
    {0, 3, "Kreator zainstaluje program {product} na tym komputerze. Przed kontynuowaniem zaleca się zamknięcie wszystkich innych aplikacji."},
    {0, 4, "Kliknij przycisk Dalej, aby kontynuować, lub Anuluj, aby zakończyć pracę instalatora."},

    {1, 0, "Informacje"},
    {1, 1, "Przed kontynuowaniem przeczytaj poniższe ważne informacje."},
    {1, 2, "Gdy zechcesz kontynuować instalację, kliknij przycisk Dalej."},

    {2, 0, "Umowa licencyjna"},
    {2, 1, "Przeczytaj uważnie poniższą umowę licencyjną."},
    {2, 2, "Aby zainstalować program {product}, musisz zaakceptować warunki tej umowy."},
    {2, 4, "&Akceptuję warunki umowy licencyjnej"},
    {2, 5, "&Nie akceptuję warunków umowy licencyjnej"},

    {3, 0, "Folder docelowy"},
    {3, 1, "Wybierz folder, w którym ma zostać zainstalowany program {product}."},
    {3, 2, "Program {product} zostanie zainstalowany w następującym folderze."},
    {3, 3, "Aby zainstalować w tym folderze, kliknij przycisk Dalej. Aby wybrać inny folder, wpisz jego ścieżkę lub kliknij przycisk przeglądania."},
    {3, 6, "Wymagane miejsce:"},
    {3, 7, "Dostępne miejsce:"},
    {3, 8, "%d MB"},

    {4, 0, "Gotowy do instalacji"},
    {4, 1, "Instalator jest gotowy do zainstalowania programu {product} na tym komputerze."},
    {4, 2, "Kliknij przycisk Zainstaluj, aby rozpocząć instalację, lub Wstecz, aby przejrzeć lub zmienić ustawienia."},
    {4, 3, "Folder docelowy:\n%s"},

    {5, 0, "Instalowanie"},
    {5, 1, "Czekaj, trwa instalowanie programu {product} na tym komputerze."},
    {5, 2, "Plik:"},
    {5, 3, "Trwa kopiowanie plików na komputer."},
    {5, 4, "Czekaj, trwa pobieranie plików programu {product}."},
    {5, 5, "Trwa pobieranie plików."},

    {6, 0, "Instalacja zakończona"},
    {6, 1, "Program {product} został zainstalowany."},
    {6, 2, "<fontsize=12><b>Kończenie pracy kreatora instalacji programu {product}</b></font>"},
    {6, 3, "Instalator zakończył instalowanie programu {product} na tym komputerze.\n\nKliknij przycisk Zakończ, aby zamknąć instalator."},
    {6, 5, "Nie można zainstalować programu {product}:\n\n%s"},
    {6, 6, "&Wyświetl plik Readme"},
    {6, 7, "&Uruchom program {product}"},
    {6, 8, "Aby zakończyć instalację programu {product}, instalator musi ponownie uruchomić komputer.\n\nCzy chcesz teraz uruchomić komputer ponownie?"},
    {6, 10, "Niektóre pliki były w użyciu. Zostaną zastąpione po ponownym uruchomieniu komputera."},

    {7, 0, "Instalator programu {product}"},
    {7, 1, "Wybierz folder docelowy:"},
    {7, 2, "Nazwa folderu:"},
    {7, 3, "Dyski"},
    {7, 4, "Sprawdzanie folderu docelowego..."},
    {7, 5, "Nazwa folderu jest nieprawidłowa. Wybierz inny folder."},
    {7, 6, "Folder docelowy nie istnieje. Czy chcesz go utworzyć?"},
    {7, 7, "Niektóre pliki, które trzeba zastąpić, są tylko do odczytu. Czy mimo to chcesz je zastąpić?"},
    {7, 8, "Nie można zainstalować programu {product} z następującego powodu:"},
    {7, 9, "Odmowa dostępu do następującego pliku:\n%s"},
    {7, 10, "Następujący plik jest w użyciu:\n\n%s\n\nZamknij program, który go używa, i spróbuj ponownie."},
    {7, 11, "W folderze docelowym jest za mało wolnego miejsca na dysku. Czy mimo to chcesz kontynuować?"},
    {7, 12, "Za mało pamięci, aby kontynuować."},
    {7, 13, "Instalacja nie została zakończona. Jeśli anulujesz ją teraz, program {product} nie zostanie poprawnie zainstalowany.\n\nCzy na pewno chcesz anulować?"},
    {7, 14, "Instalacja nie została zakończona. Jeśli zamkniesz teraz instalator, program {product} nie zostanie zainstalowany.\n\nCzy na pewno chcesz zamknąć instalator?"},
    {7, 15, "Instalacja programu {product} nie została zakończona."},
    {7, 16, "Nie można otworzyć następującego pliku:\n%s"},
    {7, 17, "Nie można utworzyć następującego pliku:\n%s"},
    {7, 18, "Następujący plik jest uszkodzony lub nie można go odczytać:\n%s"},
    {7, 19, "Nie można zapisać następującego pliku:\n%s"},
    {7, 20, "Dysk jest pełny."},
    {7, 21, "Następujący plik jest uszkodzony (błąd sumy kontrolnej) i nie może zostać zainstalowany:\n%s"},
    {7, 22, "Odmowa dostępu do następującego pliku:\n%s"},
    {7, 23, "zaktualizowano"},
    {7, 24, "usunięto"},
    {7, 25, "zainstalowano"},
    {7, 26, "nie można usunąć: odmowa dostępu"},
    {7, 27, "nie można zastąpić: odmowa dostępu"},
    {7, 28, "Włóż dysk numer %d."},
    {7, 29, "%s\n\nIstniejący plik jest nowszy niż plik, który zainstalowałby instalator.\n\nCzy mimo to chcesz go zastąpić?"},
    {7, 30, "%s\n\nIstniejący plik jest w innym języku niż plik, który zainstalowałby instalator.\n\nCzy mimo to chcesz go zastąpić?"},
    {7, 31, "Dane instalacyjne są uszkodzone lub niekompletne."},
    {7, 32, "Następujący plik jest uszkodzony:\n%s\n\nCzy mimo to chcesz kontynuować?"},
    {7, 33, "Czy chcesz uruchomić %s?"},
    {7, 34, "Czy chcesz otworzyć %s?"},
    {7, 35, "Nie można kontynuować instalacji, ponieważ brakuje wymaganego pliku."},

    {8, 0, "< &Wstecz"},
    {8, 1, "&Dalej >"},
    {8, 2, "Anuluj"},
    {8, 3, "&Zainstaluj"},
    {8, 4, "OK"},
    {8, 5, "Anuluj"},
    {8, 6, "&Uruchom ponownie teraz"},
    {8, 7, "&Zakończ"},
    {8, 8, "&Później"},

    {10, 0, "Wybór wersji"},
    {10, 1, "Którą wersję programu {product} chcesz zainstalować?"},
    {10, 2, "Wybierz wersję, którą chcesz zainstalować, i kliknij przycisk Dalej."},

    {13, 0, "Wybór języka"},
    {13, 1, "Wybierz język używany podczas instalacji."},
    {13, 2, "Wybierz język i kliknij przycisk Dalej."},

    // The uninstaller's texts.
    {14, 0, "Dezinstalacja programu {product}"},
    {14, 1, "Czy chcesz usunąć program {product} i wszystkie jego składniki?"},
    {14, 2, "Trwa usuwanie programu {product} z komputera..."},
    {14, 3, "Program {product} został usunięty z komputera."},
    {14, 4, "Niektóre pliki są w użyciu. Zostaną usunięte po ponownym uruchomieniu systemu Windows."},
    {14, 5, "Te foldery zawierają pliki, które nie zostały zainstalowane, i pozostaną:\n%s"},
    {14, 6, "Nie można było usunąć następujących elementów:\n%s"},
    {14, 7, "Ten plik jest w użyciu:\n%s\n\nZamknij program, który go używa, i kliknij Ponów, albo kliknij Anuluj, aby usunąć go po ponownym uruchomieniu systemu Windows."},
};

}  // namespace

// The code page has to suit the letters in the rows: Polish needs ones such as ł, ą and ż, which
// Windows-1250 has and Windows-1252 lacks. The same byte reads differently in the two, for example
// 0xB3 is ł in 1250 but a superscript three in 1252, so a wrong number here would garble the texts
// without any error at build time. Only one language identifier is given, 0x0415, Polish as used
// in Poland. The definition must stay below kTexts, since both the table and its row count are
// taken from it.
extern const Translation kPolish = {"pl", "Polski", 1250, {0x0415}, kTexts, std::size(kTexts)};

}  // namespace setupkit
