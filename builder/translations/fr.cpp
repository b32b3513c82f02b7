// French texts of the wizard, stored in Windows-1252. A no-break space stands
// before ":" and "?", as French typography wants.
#include <iterator>

#include "builder/translations.h"

namespace setupkit {

namespace {

const TranslatedText kTexts[] = {
    {0, 0, "Bienvenue"},
    {0, 1, "Le programme d'installation va installer {product} sur votre ordinateur."},
    {0, 2, "<fontsize=12><b>Bienvenue dans l'Assistant d'installation de {product}</b></font>"},
    {0, 3, "L'Assistant d'installation va installer {product} sur votre ordinateur. Il est recommandé de fermer toutes les autres applications avant de continuer."},
    {0, 4, "Cliquez sur Suivant pour continuer, ou sur Annuler pour quitter l'installation."},

    {1, 0, "Informations"},
    {1, 1, "Veuillez lire les informations importantes suivantes avant de continuer."},
    {1, 2, "Lorsque vous êtes prêt à poursuivre l'installation, cliquez sur Suivant."},

    {2, 0, "Contrat de licence"},
    {2, 1, "Veuillez lire attentivement le contrat de licence suivant."},
    {2, 2, "Vous devez accepter les termes de ce contrat avant de pouvoir installer {product}."},
    {2, 4, "J'&accepte les termes du contrat de licence"},
    {2, 5, "Je &n'accepte pas les termes du contrat de licence"},

    {3, 0, "Dossier de destination"},
    {3, 1, "Choisissez le dossier dans lequel installer {product}."},
    {3, 2, "{product} va être installé dans le dossier suivant."},
    {3, 3, "Pour installer dans ce dossier, cliquez sur Suivant. Pour choisir un autre dossier, tapez son chemin ou cliquez sur le bouton Parcourir."},
    {3, 6, "Espace requis\u00A0:"},
    {3, 7, "Espace disponible\u00A0:"},
    {3, 8, "%d Mo"},

    {4, 0, "Prêt à installer"},
    {4, 1, "Le programme d'installation est prêt à installer {product} sur votre ordinateur."},
    {4, 2, "Cliquez sur Installer pour commencer l'installation, ou sur Précédent pour revoir ou modifier vos paramètres."},
    {4, 3, "Dossier de destination\u00A0:\n%s"},

    {5, 0, "Installation en cours"},
    {5, 1, "Veuillez patienter pendant l'installation de {product} sur votre ordinateur."},
    {5, 2, "Fichier\u00A0:"},
    {5, 3, "Les fichiers sont copiés sur votre ordinateur."},
    {5, 4, "Veuillez patienter pendant le téléchargement des fichiers de {product}."},
    {5, 5, "Les fichiers sont en cours de téléchargement."},

    {6, 0, "Installation terminée"},
    {6, 1, "{product} a été installé."},
    {6, 2, "<fontsize=12><b>Fin de l'Assistant d'installation de {product}</b></font>"},
    {6, 3, "L'installation de {product} sur votre ordinateur est terminée.\n\nCliquez sur Terminer pour quitter l'installation."},
    {6, 5, "Impossible d'installer {product}\u00A0:\n\n%s"},
    {6, 6, "&Afficher le fichier Lisez-moi"},
    {6, 7, "&Lancer {product}"},
    {6, 8, "Pour terminer l'installation de {product}, le programme d'installation doit redémarrer votre ordinateur.\n\nVoulez-vous redémarrer maintenant\u00A0?"},
    {6, 10, "Certains fichiers étaient en cours d'utilisation. Ils seront remplacés au redémarrage de l'ordinateur."},

    {7, 0, "Installation de {product}"},
    {7, 1, "Sélectionnez le dossier de destination\u00A0:"},
    {7, 2, "Nom du dossier\u00A0:"},
    {7, 3, "Lecteurs"},
    {7, 4, "Vérification du dossier de destination..."},
    {7, 5, "Le nom du dossier n'est pas valide. Veuillez choisir un autre dossier."},
    {7, 6, "Le dossier de destination n'existe pas. Voulez-vous le créer\u00A0?"},
    {7, 7, "Certains fichiers à remplacer sont en lecture seule. Voulez-vous quand même les remplacer\u00A0?"},
    {7, 8, "Impossible d'installer {product} pour la raison suivante\u00A0:"},
    {7, 9, "L'accès au fichier suivant a été refusé\u00A0:\n%s"},
    {7, 10, "Le fichier suivant est en cours d'utilisation\u00A0:\n\n%s\n\nFermez le programme qui l'utilise, puis réessayez."},
    {7, 11, "L'espace disque disponible dans le dossier de destination est insuffisant. Voulez-vous quand même continuer\u00A0?"},
    {7, 12, "La mémoire disponible est insuffisante pour continuer."},
    {7, 13, "L'installation n'est pas terminée. Si vous annulez maintenant, {product} ne sera pas installé correctement.\n\nVoulez-vous vraiment annuler\u00A0?"},
    {7, 14, "L'installation n'est pas terminée. Si vous quittez maintenant, {product} ne sera pas installé.\n\nVoulez-vous vraiment quitter l'installation\u00A0?"},
    {7, 15, "L'installation de {product} n'a pas été terminée."},
    {7, 16, "Impossible d'ouvrir le fichier suivant\u00A0:\n%s"},
    {7, 17, "Impossible de créer le fichier suivant\u00A0:\n%s"},
    {7, 18, "Le fichier suivant est endommagé ou illisible\u00A0:\n%s"},
    {7, 19, "Impossible d'écrire dans le fichier suivant\u00A0:\n%s"},
    {7, 20, "Le disque est plein."},
    {7, 21, "Le fichier suivant est endommagé (erreur de somme de contrôle) et ne peut pas être installé\u00A0:\n%s"},
    {7, 22, "L'accès au fichier suivant a été refusé\u00A0:\n%s"},
    {7, 23, "mis à jour"},
    {7, 24, "supprimé"},
    {7, 25, "installé"},
    {7, 26, "impossible à supprimer\u00A0: accès refusé"},
    {7, 27, "impossible à remplacer\u00A0: accès refusé"},
    {7, 28, "Veuillez insérer le disque %d."},
    {7, 29, "%s\n\nLe fichier existant est plus récent que celui que le programme d'installation installerait.\n\nVoulez-vous quand même le remplacer\u00A0?"},
    {7, 30, "%s\n\nLe fichier existant est dans une autre langue que celui que le programme d'installation installerait.\n\nVoulez-vous quand même le remplacer\u00A0?"},
    {7, 31, "Les données d'installation sont endommagées ou incomplètes."},
    {7, 32, "Le fichier suivant est endommagé\u00A0:\n%s\n\nVoulez-vous quand même continuer\u00A0?"},
    {7, 33, "Voulez-vous exécuter %s\u00A0?"},
    {7, 34, "Voulez-vous ouvrir %s\u00A0?"},
    {7, 35, "L'installation ne peut pas continuer car un fichier nécessaire est manquant."},

    {8, 0, "< &Précédent"},
    {8, 1, "&Suivant >"},
    {8, 2, "Annuler"},
    {8, 3, "&Installer"},
    {8, 4, "OK"},
    {8, 5, "Annuler"},
    {8, 6, "&Redémarrer maintenant"},
    {8, 7, "&Terminer"},
    {8, 8, "&Plus tard"},

    {10, 0, "Choix de la version"},
    {10, 1, "Quelle version de {product} voulez-vous installer\u00A0?"},
    {10, 2, "Sélectionnez la version à installer, puis cliquez sur Suivant."},

    {13, 0, "Choix de la langue"},
    {13, 1, "Choisissez la langue à utiliser pendant l'installation."},
    {13, 2, "Sélectionnez une langue, puis cliquez sur Suivant."},

    // The uninstaller's texts.
    {14, 0, "Désinstallation de {product}"},
    {14, 1, "Voulez-vous supprimer {product} et tous ses composants ?"},
    {14, 2, "Suppression de {product} de votre ordinateur..."},
    {14, 3, "{product} a été supprimé de votre ordinateur."},
    {14, 4, "Certains fichiers sont en cours d'utilisation. Ils seront supprimés au prochain redémarrage de Windows."},
    {14, 5, "Ces dossiers contiennent des fichiers qui n'ont pas été installés et sont conservés :\n%s"},
    {14, 6, "Les éléments suivants n'ont pas pu être supprimés :\n%s"},
    {14, 7, "Ce fichier est en cours d'utilisation :\n%s\n\nFermez le programme qui l'utilise et cliquez sur Réessayer, ou cliquez sur Annuler pour le supprimer au prochain redémarrage de Windows."},
};

}  // namespace

// The six identifiers cover French sublanguages 1 to 6, from 0x040C for France to 0x180C for
// Monaco; 0x0C0C, for example, is (3 << 10) | 0x0C, Canadian French. They share one set of texts,
// so a wording chosen here is shown for Canada and Switzerland as well as for France. The name
// "Français" is written in its own language and contains a character outside ASCII, so it depends
// on code page 1252 just as the table does. The table has static storage duration, so what is
// handed over here remains valid for the whole run of the program.
extern const Translation kFrench = {"fr", "Français", 1252, {0x040C, 0x080C, 0x0C0C, 0x100C, 0x140C, 0x180C}, kTexts, std::size(kTexts)};

}  // namespace setupkit
