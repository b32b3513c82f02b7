// Spanish texts of the wizard, stored in Windows-1252.
#include <iterator>

#include "builder/translations.h"

namespace setupkit {

namespace {

// Supplies the Spanish wording of the installer and uninstaller, keyed by the same number pairs as
// the German table, so a pair carries the same message in either language. The placeholders belong
// to the message, not to the language: {7, 28} holds one %d and {7, 29} begins with one %s, and a
// reworded text must keep their number, type and order. An ampersand marks the access key in
// Windows control labels; "A&cepto" takes C, which leaves A to "&Atrás" in {8, 0}. Questions need
// both marks, so in {7, 33} the opening one comes before the verb and the closing one directly
// after %s.
const TranslatedText kTexts[] = {
    {0, 0, "Bienvenido"},
    {0, 1, "El programa de instalación instalará {product} en su equipo."},
    {0, 2, "<fontsize=12><b>Bienvenido al Asistente para la instalación de {product}</b></font>"},
    {0, 3, "El Asistente instalará {product} en su equipo. Se recomienda cerrar todas las demás aplicaciones antes de continuar."},
    {0, 4, "Haga clic en Siguiente para continuar o en Cancelar para salir del programa de instalación."},

    {1, 0, "Información"},
    {1, 1, "Lea la siguiente información importante antes de continuar."},
    {1, 2, "Cuando esté listo para continuar con la instalación, haga clic en Siguiente."},

    {2, 0, "Contrato de licencia"},
    {2, 1, "Lea atentamente el siguiente contrato de licencia."},
    {2, 2, "Debe aceptar los términos de este contrato para poder instalar {product}."},
    {2, 4, "A&cepto los términos del contrato de licencia"},
    {2, 5, "&No acepto los términos del contrato de licencia"},

    {3, 0, "Carpeta de destino"},
    {3, 1, "Elija la carpeta en la que se instalará {product}."},
    {3, 2, "{product} se instalará en la siguiente carpeta."},
    {3, 3, "Para instalar en esta carpeta, haga clic en Siguiente. Para elegir otra carpeta, escriba su ruta o haga clic en el botón Examinar."},
    {3, 6, "Espacio necesario:"},
    {3, 7, "Espacio disponible:"},
    {3, 8, "%d MB"},

    {4, 0, "Listo para instalar"},
    {4, 1, "El programa de instalación está listo para instalar {product} en su equipo."},
    {4, 2, "Haga clic en Instalar para comenzar la instalación o en Atrás para revisar o cambiar la configuración."},
    {4, 3, "Carpeta de destino:\n%s"},

    {5, 0, "Instalando"},
    {5, 1, "Espere mientras se instala {product} en su equipo."},
    {5, 2, "Archivo:"},
    {5, 3, "Se están copiando los archivos en su equipo."},
    {5, 4, "Espere mientras se descargan los archivos de {product}."},
    {5, 5, "Se están descargando los archivos."},

    {6, 0, "Instalación completada"},
    {6, 1, "{product} se ha instalado."},
    {6, 2, "<fontsize=12><b>Finalizando el Asistente para la instalación de {product}</b></font>"},
    {6, 3, "El programa de instalación ha terminado de instalar {product} en su equipo.\n\nHaga clic en Finalizar para salir."},
    {6, 5, "No se pudo instalar {product}:\n\n%s"},
    {6, 6, "&Ver el archivo Léame"},
    {6, 7, "&Iniciar {product}"},
    {6, 8, "Para completar la instalación de {product}, es necesario reiniciar el equipo.\n\n¿Desea reiniciarlo ahora?"},
    {6, 10, "Algunos archivos estaban en uso. Se reemplazarán cuando se reinicie el equipo."},

    {7, 0, "Instalación de {product}"},
    {7, 1, "Seleccione la carpeta de destino:"},
    {7, 2, "Nombre de la carpeta:"},
    {7, 3, "Unidades"},
    {7, 4, "Comprobando la carpeta de destino..."},
    {7, 5, "El nombre de la carpeta no es válido. Elija otra carpeta."},
    {7, 6, "La carpeta de destino no existe. ¿Desea crearla?"},
    {7, 7, "Algunos archivos que deben reemplazarse son de solo lectura. ¿Desea reemplazarlos de todos modos?"},
    {7, 8, "No se puede instalar {product} por el siguiente motivo:"},
    {7, 9, "Se denegó el acceso al siguiente archivo:\n%s"},
    {7, 10, "El siguiente archivo está en uso:\n\n%s\n\nCierre el programa que lo está usando e inténtelo de nuevo."},
    {7, 11, "No hay suficiente espacio libre en disco en la carpeta de destino. ¿Desea continuar de todos modos?"},
    {7, 12, "No hay suficiente memoria para continuar."},
    {7, 13, "La instalación no ha terminado. Si cancela ahora, {product} no se instalará correctamente.\n\n¿Está seguro de que desea cancelar?"},
    {7, 14, "La instalación no ha terminado. Si sale ahora, {product} no se instalará.\n\n¿Está seguro de que desea salir?"},
    {7, 15, "La instalación de {product} no se completó."},
    {7, 16, "No se puede abrir el siguiente archivo:\n%s"},
    {7, 17, "No se puede crear el siguiente archivo:\n%s"},
    {7, 18, "El siguiente archivo está dañado o no se puede leer:\n%s"},
    {7, 19, "No se puede escribir en el siguiente archivo:\n%s"},
    {7, 20, "El disco está lleno."},
    {7, 21, "El siguiente archivo está dañado (error de suma de comprobación) y no se puede instalar:\n%s"},
    {7, 22, "Se denegó el acceso al siguiente archivo:\n%s"},
    {7, 23, "actualizado"},
    {7, 24, "eliminado"},
    {7, 25, "instalado"},
    {7, 26, "no se puede eliminar: acceso denegado"},
    {7, 27, "no se puede reemplazar: acceso denegado"},
    {7, 28, "Inserte el disco %d."},
    {7, 29, "%s\n\nEl archivo existente es más reciente que el que se instalaría.\n\n¿Desea reemplazarlo de todos modos?"},
    {7, 30, "%s\n\nEl archivo existente está en un idioma distinto del que se instalaría.\n\n¿Desea reemplazarlo de todos modos?"},
    {7, 31, "Los datos de instalación están dañados o incompletos."},
    {7, 32, "El siguiente archivo está dañado:\n%s\n\n¿Desea continuar de todos modos?"},
    {7, 33, "¿Desea ejecutar %s?"},
    {7, 34, "¿Desea abrir %s?"},
    {7, 35, "La instalación no puede continuar porque falta un archivo necesario."},

    {8, 0, "< &Atrás"},
    {8, 1, "&Siguiente >"},
    {8, 2, "Cancelar"},
    {8, 3, "&Instalar"},
    {8, 4, "Aceptar"},
    {8, 5, "Cancelar"},
    {8, 6, "&Reiniciar ahora"},
    {8, 7, "&Finalizar"},
    {8, 8, "Más &tarde"},

    {10, 0, "Seleccionar versión"},
    {10, 1, "¿Qué versión de {product} desea instalar?"},
    {10, 2, "Seleccione la versión que desea instalar y haga clic en Siguiente."},

    {13, 0, "Seleccionar idioma"},
    {13, 1, "Elija el idioma que se usará durante la instalación."},
    {13, 2, "Seleccione un idioma y haga clic en Siguiente."},

    // The uninstaller's texts.
    {14, 0, "Desinstalación de {product}"},
    {14, 1, "¿Desea quitar {product} y todos sus componentes?"},
    {14, 2, "Quitando {product} del equipo..."},
    {14, 3, "{product} se ha quitado del equipo."},
    {14, 4, "Algunos archivos están en uso. Se quitarán cuando se reinicie Windows."},
    {14, 5, "Estas carpetas contienen archivos que no se instalaron y se conservan:\n%s"},
    {14, 6, "No se pudo quitar lo siguiente:\n%s"},
    {14, 7, "Este archivo está en uso:\n%s\n\nCierre el programa que lo utiliza y haga clic en Reintentar, o haga clic en Cancelar para quitarlo cuando se reinicie Windows."},
};

}  // namespace

// The identifiers run through the Spanish sublanguages 1 to 21 without a gap, though not in
// numeric order: 0x0C0A, modern sort for Spain, stands right after 0x040A, traditional sort for
// Spain. The last, 0x540A, is (21 << 10) | 0x0A. The number 1252 states the code page of the texts
// and has to agree with the bytes the compiler puts into the literals. In Windows-1252 the ñ of
// "Español" is the single byte 0xF1; encoded as UTF-8 it would be 0xC3 0xB1, and a reader using
// code page 1252 would see two wrong characters instead.
extern const Translation kSpanish = {"es", "Español", 1252, {0x040A, 0x0C0A, 0x080A, 0x100A, 0x140A, 0x180A, 0x1C0A, 0x200A, 0x240A, 0x280A, 0x2C0A, 0x300A, 0x340A, 0x380A, 0x3C0A, 0x400A, 0x440A, 0x480A, 0x4C0A, 0x500A, 0x540A}, kTexts, std::size(kTexts)};

}  // namespace setupkit
