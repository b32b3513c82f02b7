// Dutch texts of the wizard, stored in Windows-1252.
#include <iterator>

#include "builder/translations.h"

namespace setupkit {

namespace {

// Each row pairs two numbers with one text, and the numbers are written out because they have
// gaps: group 2 goes from 1 to 2 and then to 4, and no row starts with 9, 11 or 12. A row's place
// in the array therefore says nothing about its numbers, and a new row needs a pair not yet used.
// Leave {product}, %s and %d as they are when rewording: no row has more than one % conversion,
// and one such as "%d MB" needs a number where "%s" needs a string. Body texts quote button
// captions, so a change to "&Volgende >" in {8, 1} also affects {0, 4}, {1, 2} and {3, 3}.
const TranslatedText kTexts[] = {
    {0, 0, "Welkom"},
    {0, 1, "Setup installeert {product} op uw computer."},
    {0, 2, "<fontsize=12><b>Welkom bij de wizard Setup van {product}</b></font>"},
    {0, 3, "De wizard installeert {product} op uw computer. Het wordt aanbevolen alle andere toepassingen te sluiten voordat u verdergaat."},
    {0, 4, "Klik op Volgende om verder te gaan of op Annuleren om Setup af te sluiten."},

    {1, 0, "Informatie"},
    {1, 1, "Lees de volgende belangrijke informatie voordat u verdergaat."},
    {1, 2, "Klik op Volgende wanneer u klaar bent om verder te gaan met Setup."},

    {2, 0, "Licentieovereenkomst"},
    {2, 1, "Lees de volgende licentieovereenkomst zorgvuldig door."},
    {2, 2, "U moet de voorwaarden van deze overeenkomst accepteren voordat u {product} kunt installeren."},
    {2, 4, "Ik &accepteer de voorwaarden van de licentieovereenkomst"},
    {2, 5, "Ik accepteer de voorwaarden van de licentieovereenkomst &niet"},

    {3, 0, "Doelmap"},
    {3, 1, "Kies de map waarin {product} wordt geïnstalleerd."},
    {3, 2, "{product} wordt in de volgende map geïnstalleerd."},
    {3, 3, "Klik op Volgende om in deze map te installeren. Typ het pad van een andere map of klik op de bladerknop om een andere map te kiezen."},
    {3, 6, "Benodigde ruimte:"},
    {3, 7, "Beschikbare ruimte:"},
    {3, 8, "%d MB"},

    {4, 0, "Klaar om te installeren"},
    {4, 1, "Setup is klaar om {product} op uw computer te installeren."},
    {4, 2, "Klik op Installeren om de installatie te starten of op Vorige om uw instellingen te controleren of te wijzigen."},
    {4, 3, "Doelmap:\n%s"},

    {5, 0, "Bezig met installeren"},
    {5, 1, "Een ogenblik geduld. {product} wordt op uw computer geïnstalleerd."},
    {5, 2, "Bestand:"},
    {5, 3, "De bestanden worden naar uw computer gekopieerd."},
    {5, 4, "Een ogenblik geduld. De bestanden van {product} worden gedownload."},
    {5, 5, "De bestanden worden gedownload."},

    {6, 0, "Setup voltooid"},
    {6, 1, "{product} is geïnstalleerd."},
    {6, 2, "<fontsize=12><b>De wizard Setup van {product} wordt voltooid</b></font>"},
    {6, 3, "Setup heeft {product} op uw computer geïnstalleerd.\n\nKlik op Voltooien om Setup af te sluiten."},
    {6, 5, "{product} kan niet worden geïnstalleerd:\n\n%s"},
    {6, 6, "Leesmij-bestand &weergeven"},
    {6, 7, "{product} &starten"},
    {6, 8, "Setup moet de computer opnieuw opstarten om de installatie van {product} te voltooien.\n\nWilt u de computer nu opnieuw opstarten?"},
    {6, 10, "Sommige bestanden waren in gebruik. Ze worden vervangen wanneer de computer opnieuw wordt opgestart."},

    {7, 0, "Setup van {product}"},
    {7, 1, "Selecteer de doelmap:"},
    {7, 2, "Mapnaam:"},
    {7, 3, "Stations"},
    {7, 4, "De doelmap wordt gecontroleerd..."},
    {7, 5, "De mapnaam is ongeldig. Kies een andere map."},
    {7, 6, "De doelmap bestaat niet. Wilt u dat Setup deze map maakt?"},
    {7, 7, "Sommige bestanden die moeten worden vervangen, zijn alleen-lezen. Wilt u ze toch vervangen?"},
    {7, 8, "{product} kan om de volgende reden niet worden geïnstalleerd:"},
    {7, 9, "De toegang tot het volgende bestand is geweigerd:\n%s"},
    {7, 10, "Het volgende bestand is in gebruik:\n\n%s\n\nSluit het programma dat het bestand gebruikt en probeer het opnieuw."},
    {7, 11, "Er is onvoldoende vrije schijfruimte in de doelmap. Wilt u toch doorgaan?"},
    {7, 12, "Er is onvoldoende geheugen om door te gaan."},
    {7, 13, "De installatie is niet voltooid. Als u nu annuleert, wordt {product} niet correct geïnstalleerd.\n\nWeet u zeker dat u wilt annuleren?"},
    {7, 14, "Setup is niet voltooid. Als u nu afsluit, wordt {product} niet geïnstalleerd.\n\nWeet u zeker dat u Setup wilt afsluiten?"},
    {7, 15, "De installatie van {product} is niet voltooid."},
    {7, 16, "Het volgende bestand kan niet worden geopend:\n%s"},
    {7, 17, "Het volgende bestand kan niet worden gemaakt:\n%s"},
    {7, 18, "Het volgende bestand is beschadigd of kan niet worden gelezen:\n%s"},
    {7, 19, "Er kan niet naar het volgende bestand worden geschreven:\n%s"},
    {7, 20, "De schijf is vol."},
    {7, 21, "Het volgende bestand is beschadigd (controlesomfout) en kan niet worden geïnstalleerd:\n%s"},
    {7, 22, "De toegang tot het volgende bestand is geweigerd:\n%s"},
    {7, 23, "bijgewerkt"},
    {7, 24, "verwijderd"},
    {7, 25, "geïnstalleerd"},
    {7, 26, "kan niet worden verwijderd: toegang geweigerd"},
    {7, 27, "kan niet worden vervangen: toegang geweigerd"},
    {7, 28, "Plaats schijf %d."},
    {7, 29, "%s\n\nHet bestaande bestand is nieuwer dan het bestand dat Setup zou installeren.\n\nWilt u het toch vervangen?"},
    {7, 30, "%s\n\nHet bestaande bestand heeft een andere taal dan het bestand dat Setup zou installeren.\n\nWilt u het toch vervangen?"},
    {7, 31, "De gegevens van Setup zijn beschadigd of onvolledig."},
    {7, 32, "Het volgende bestand is beschadigd:\n%s\n\nWilt u toch doorgaan?"},
    {7, 33, "Wilt u %s uitvoeren?"},
    {7, 34, "Wilt u %s openen?"},
    {7, 35, "Setup kan niet doorgaan omdat een vereist bestand ontbreekt."},

    {8, 0, "< V&orige"},
    {8, 1, "&Volgende >"},
    {8, 2, "Annuleren"},
    {8, 3, "&Installeren"},
    {8, 4, "OK"},
    {8, 5, "Annuleren"},
    {8, 6, "Nu &opnieuw opstarten"},
    {8, 7, "&Voltooien"},
    {8, 8, "&Later"},

    {10, 0, "Versie selecteren"},
    {10, 1, "Welke versie van {product} wilt u installeren?"},
    {10, 2, "Selecteer de versie die u wilt installeren en klik op Volgende."},

    {13, 0, "Taal selecteren"},
    {13, 1, "Kies de taal die tijdens de installatie wordt gebruikt."},
    {13, 2, "Selecteer een taal en klik op Volgende."},

    // The uninstaller's texts.
    {14, 0, "{product} verwijderen"},
    {14, 1, "Wilt u {product} en alle bijbehorende onderdelen verwijderen?"},
    {14, 2, "{product} wordt van uw computer verwijderd..."},
    {14, 3, "{product} is van uw computer verwijderd."},
    {14, 4, "Sommige bestanden zijn in gebruik. Ze worden verwijderd wanneer Windows opnieuw wordt opgestart."},
    {14, 5, "Deze mappen bevatten bestanden die niet zijn geïnstalleerd en blijven behouden:\n%s"},
    {14, 6, "Het volgende kon niet worden verwijderd:\n%s"},
    {14, 7, "Dit bestand is in gebruik:\n%s\n\nSluit het programma dat het gebruikt en klik op Opnieuw, of klik op Annuleren om het te verwijderen wanneer Windows opnieuw wordt opgestart."},
};

}  // namespace

// A const object at namespace scope is private to its source file unless it is declared extern, so
// without that word other files could not link to kDutch. The table itself stays private in the
// unnamed namespace, which lets other languages use the name kTexts too. std::size counts the rows
// at compile time, so a new row needs no change here, but it works only while kTexts is a real
// array and not a pointer. Two Windows language identifiers are listed: 0x0413 and 0x0813 share
// the primary language 0x13 in their low ten bits and differ in the sublanguage above them, 1 for
// the Netherlands and 2 for Belgium.
extern const Translation kDutch = {"nl", "Nederlands", 1252, {0x0413, 0x0813}, kTexts, std::size(kTexts)};

}  // namespace setupkit
