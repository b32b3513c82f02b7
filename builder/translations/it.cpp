// Italian texts of the wizard, stored in Windows-1252.
#include <iterator>

#include "builder/translations.h"

namespace setupkit {

namespace {

// Supplies the Italian wording of the installer and uninstaller, with the same 98 number pairs as
// the German, Spanish and French tables; a message added to one needs a row in each to keep them
// level. Equal wording does not make a row redundant: {7, 9} and {7, 22} read alike, as do {8, 2}
// and {8, 5}, but they answer to different pairs. "I&nstalla" takes N as its access key because
// "&Indietro" in the same group already has I. The headings {0, 2} and {6, 2} carry font and bold
// tags inside the text, and a new wording must leave them paired and nested.
const TranslatedText kTexts[] = {
    {0, 0, "Benvenuti"},
    {0, 1, "Il programma di installazione installerà {product} nel computer."},
    {0, 2, "<fontsize=12><b>Benvenuti nell'Installazione guidata di {product}</b></font>"},
    {0, 3, "L'installazione guidata installerà {product} nel computer. Prima di continuare, si consiglia di chiudere tutte le altre applicazioni."},
    {0, 4, "Fare clic su Avanti per continuare oppure su Annulla per uscire dall'installazione."},

    {1, 0, "Informazioni"},
    {1, 1, "Leggere le seguenti informazioni importanti prima di continuare."},
    {1, 2, "Quando si è pronti a proseguire con l'installazione, fare clic su Avanti."},

    {2, 0, "Contratto di licenza"},
    {2, 1, "Leggere attentamente il seguente contratto di licenza."},
    {2, 2, "Per installare {product} è necessario accettare i termini del contratto."},
    {2, 4, "A&ccetto i termini del contratto di licenza"},
    {2, 5, "&Non accetto i termini del contratto di licenza"},

    {3, 0, "Cartella di destinazione"},
    {3, 1, "Scegliere la cartella in cui installare {product}."},
    {3, 2, "{product} verrà installato nella seguente cartella."},
    {3, 3, "Per installare in questa cartella, fare clic su Avanti. Per scegliere un'altra cartella, digitarne il percorso o fare clic sul pulsante Sfoglia."},
    {3, 6, "Spazio richiesto:"},
    {3, 7, "Spazio disponibile:"},
    {3, 8, "%d MB"},

    {4, 0, "Pronto per l'installazione"},
    {4, 1, "Il programma di installazione è pronto per installare {product} nel computer."},
    {4, 2, "Fare clic su Installa per iniziare l'installazione oppure su Indietro per rivedere o modificare le impostazioni."},
    {4, 3, "Cartella di destinazione:\n%s"},

    {5, 0, "Installazione in corso"},
    {5, 1, "Attendere mentre {product} viene installato nel computer."},
    {5, 2, "File:"},
    {5, 3, "Copia dei file nel computer in corso."},
    {5, 4, "Attendere mentre vengono scaricati i file di {product}."},
    {5, 5, "Download dei file in corso."},

    {6, 0, "Installazione completata"},
    {6, 1, "{product} è stato installato."},
    {6, 2, "<fontsize=12><b>Completamento dell'installazione guidata di {product}</b></font>"},
    {6, 3, "L'installazione di {product} nel computer è stata completata.\n\nFare clic su Fine per uscire."},
    {6, 5, "Impossibile installare {product}:\n\n%s"},
    {6, 6, "&Visualizza il file Leggimi"},
    {6, 7, "&Avvia {product}"},
    {6, 8, "Per completare l'installazione di {product} è necessario riavviare il computer.\n\nRiavviare ora?"},
    {6, 10, "Alcuni file erano in uso. Verranno sostituiti al riavvio del computer."},

    {7, 0, "Installazione di {product}"},
    {7, 1, "Selezionare la cartella di destinazione:"},
    {7, 2, "Nome cartella:"},
    {7, 3, "Unità"},
    {7, 4, "Verifica della cartella di destinazione..."},
    {7, 5, "Il nome della cartella non è valido. Scegliere un'altra cartella."},
    {7, 6, "La cartella di destinazione non esiste. Crearla?"},
    {7, 7, "Alcuni file da sostituire sono di sola lettura. Sostituirli comunque?"},
    {7, 8, "Impossibile installare {product} per il seguente motivo:"},
    {7, 9, "Accesso negato al seguente file:\n%s"},
    {7, 10, "Il seguente file è in uso:\n\n%s\n\nChiudere il programma che lo utilizza e riprovare."},
    {7, 11, "Lo spazio libero su disco nella cartella di destinazione non è sufficiente. Continuare comunque?"},
    {7, 12, "Memoria insufficiente per continuare."},
    {7, 13, "L'installazione non è completa. Se si annulla ora, {product} non verrà installato correttamente.\n\nAnnullare l'installazione?"},
    {7, 14, "L'installazione non è completa. Se si esce ora, {product} non verrà installato.\n\nUscire dall'installazione?"},
    {7, 15, "L'installazione di {product} non è stata completata."},
    {7, 16, "Impossibile aprire il seguente file:\n%s"},
    {7, 17, "Impossibile creare il seguente file:\n%s"},
    {7, 18, "Il seguente file è danneggiato o illeggibile:\n%s"},
    {7, 19, "Impossibile scrivere nel seguente file:\n%s"},
    {7, 20, "Il disco è pieno."},
    {7, 21, "Il seguente file è danneggiato (errore di checksum) e non può essere installato:\n%s"},
    {7, 22, "Accesso negato al seguente file:\n%s"},
    {7, 23, "aggiornato"},
    {7, 24, "rimosso"},
    {7, 25, "installato"},
    {7, 26, "impossibile rimuovere: accesso negato"},
    {7, 27, "impossibile sostituire: accesso negato"},
    {7, 28, "Inserire il disco %d."},
    {7, 29, "%s\n\nIl file esistente è più recente di quello che verrebbe installato.\n\nSostituirlo comunque?"},
    {7, 30, "%s\n\nIl file esistente è in una lingua diversa da quello che verrebbe installato.\n\nSostituirlo comunque?"},
    {7, 31, "I dati di installazione sono danneggiati o incompleti."},
    {7, 32, "Il seguente file è danneggiato:\n%s\n\nContinuare comunque?"},
    {7, 33, "Eseguire %s?"},
    {7, 34, "Aprire %s?"},
    {7, 35, "Impossibile continuare l'installazione: manca un file necessario."},

    {8, 0, "< &Indietro"},
    {8, 1, "&Avanti >"},
    {8, 2, "Annulla"},
    {8, 3, "I&nstalla"},
    {8, 4, "OK"},
    {8, 5, "Annulla"},
    {8, 6, "&Riavvia ora"},
    {8, 7, "&Fine"},
    {8, 8, "&Più tardi"},

    {10, 0, "Selezione della versione"},
    {10, 1, "Quale versione di {product} si desidera installare?"},
    {10, 2, "Selezionare la versione da installare, quindi fare clic su Avanti."},

    {13, 0, "Selezione della lingua"},
    {13, 1, "Scegliere la lingua da utilizzare durante l'installazione."},
    {13, 2, "Selezionare una lingua, quindi fare clic su Avanti."},

    // The uninstaller's texts.
    {14, 0, "Disinstallazione di {product}"},
    {14, 1, "Rimuovere {product} e tutti i suoi componenti?"},
    {14, 2, "Rimozione di {product} dal computer in corso..."},
    {14, 3, "{product} è stato rimosso dal computer."},
    {14, 4, "Alcuni file sono in uso. Verranno rimossi al riavvio di Windows."},
    {14, 5, "Queste cartelle contengono file che non sono stati installati e vengono mantenute:\n%s"},
    {14, 6, "Non è stato possibile rimuovere quanto segue:\n%s"},
    {14, 7, "Questo file è in uso:\n%s\n\nChiudere il programma che lo utilizza e fare clic su Riprova, oppure fare clic su Annulla per rimuoverlo al riavvio di Windows."},
};

}  // namespace

// Two identifiers are enough for Italian: 0x0410 is (1 << 10) | 0x10 for Italy and 0x0810 is (2 <<
// 10) | 0x10 for Switzerland. The name kTexts occurs in the German, Spanish and French sources
// too, but each lies in an unnamed namespace, so here it can only mean the Italian table above,
// and the four do not clash at link time. Objects like kItalian share the namespace setupkit and
// need distinct names. std::size accepts the array itself but not a plain pointer, so kTexts has
// to remain a real array, defined before this line, for the count to compile.
extern const Translation kItalian = {"it", "Italiano", 1252, {0x0410, 0x0810}, kTexts, std::size(kTexts)};

}  // namespace setupkit
