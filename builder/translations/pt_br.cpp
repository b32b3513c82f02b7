// Brazilian Portuguese texts of the wizard, stored in Windows-1252.
#include <iterator>

#include "builder/translations.h"

namespace setupkit {

namespace {

// Rows with the product name treat it as a masculine noun: it follows "o" or "do", and participles
// such as "instalado" and "removido" agree with it. A new row should do the same, or the wizard
// would mix genders for one product. The short texts {7, 23} to {7, 27} start in lower case and
// have no full stop, unlike the full sentences around them. An access key can sit inside a word:
// "a&ceito" in {2, 4} takes C and "&não" in {2, 5} takes N, which keeps the two answers to the
// licence apart. In the {8, ...} captions V, A, I, R, C and T are each used once.
const TranslatedText kTexts[] = {
    {0, 0, "Bem-vindo"},
    {0, 1, "O programa de instalação instalará o {product} no seu computador."},
    {0, 2, "<fontsize=12><b>Bem-vindo ao Assistente de Instalação do {product}</b></font>"},
    {0, 3, "O Assistente de Instalação instalará o {product} no seu computador. É recomendável fechar todos os outros aplicativos antes de continuar."},
    {0, 4, "Clique em Avançar para continuar ou em Cancelar para sair da instalação."},

    {1, 0, "Informações"},
    {1, 1, "Leia as seguintes informações importantes antes de continuar."},
    {1, 2, "Quando estiver pronto para continuar a instalação, clique em Avançar."},

    {2, 0, "Contrato de Licença"},
    {2, 1, "Leia com atenção o seguinte contrato de licença."},
    {2, 2, "Você precisa aceitar os termos deste contrato para poder instalar o {product}."},
    {2, 4, "Eu a&ceito os termos do contrato de licença"},
    {2, 5, "Eu &não aceito os termos do contrato de licença"},

    {3, 0, "Pasta de Destino"},
    {3, 1, "Escolha a pasta em que o {product} será instalado."},
    {3, 2, "O {product} será instalado na seguinte pasta."},
    {3, 3, "Para instalar nesta pasta, clique em Avançar. Para escolher outra pasta, digite o caminho dela ou clique no botão Procurar."},
    {3, 6, "Espaço necessário:"},
    {3, 7, "Espaço disponível:"},
    {3, 8, "%d MB"},

    {4, 0, "Pronto para Instalar"},
    {4, 1, "O programa de instalação está pronto para instalar o {product} no seu computador."},
    {4, 2, "Clique em Instalar para iniciar a instalação ou em Voltar para revisar ou alterar as configurações."},
    {4, 3, "Pasta de destino:\n%s"},

    {5, 0, "Instalando"},
    {5, 1, "Aguarde enquanto o {product} é instalado no seu computador."},
    {5, 2, "Arquivo:"},
    {5, 3, "Os arquivos estão sendo copiados para o seu computador."},
    {5, 4, "Aguarde enquanto os arquivos do {product} são baixados."},
    {5, 5, "Os arquivos estão sendo baixados."},

    {6, 0, "Instalação Concluída"},
    {6, 1, "O {product} foi instalado."},
    {6, 2, "<fontsize=12><b>Concluindo o Assistente de Instalação do {product}</b></font>"},
    {6, 3, "A instalação do {product} no seu computador foi concluída.\n\nClique em Concluir para sair."},
    {6, 5, "Não foi possível instalar o {product}:\n\n%s"},
    {6, 6, "&Exibir o arquivo Leiame"},
    {6, 7, "&Iniciar o {product}"},
    {6, 8, "Para concluir a instalação do {product}, é necessário reiniciar o computador.\n\nDeseja reiniciar agora?"},
    {6, 10, "Alguns arquivos estavam em uso. Eles serão substituídos quando o computador for reiniciado."},

    {7, 0, "Instalação do {product}"},
    {7, 1, "Selecione a pasta de destino:"},
    {7, 2, "Nome da pasta:"},
    {7, 3, "Unidades"},
    {7, 4, "Verificando a pasta de destino..."},
    {7, 5, "O nome da pasta não é válido. Escolha outra pasta."},
    {7, 6, "A pasta de destino não existe. Deseja criá-la?"},
    {7, 7, "Alguns arquivos que precisam ser substituídos são somente leitura. Deseja substituí-los mesmo assim?"},
    {7, 8, "Não é possível instalar o {product} pelo seguinte motivo:"},
    {7, 9, "O acesso ao seguinte arquivo foi negado:\n%s"},
    {7, 10, "O seguinte arquivo está em uso:\n\n%s\n\nFeche o programa que o está usando e tente novamente."},
    {7, 11, "Não há espaço livre suficiente em disco na pasta de destino. Deseja continuar mesmo assim?"},
    {7, 12, "Não há memória suficiente para continuar."},
    {7, 13, "A instalação não foi concluída. Se você cancelar agora, o {product} não será instalado corretamente.\n\nTem certeza de que deseja cancelar?"},
    {7, 14, "A instalação não foi concluída. Se você sair agora, o {product} não será instalado.\n\nTem certeza de que deseja sair?"},
    {7, 15, "A instalação do {product} não foi concluída."},
    {7, 16, "Não é possível abrir o seguinte arquivo:\n%s"},
    {7, 17, "Não é possível criar o seguinte arquivo:\n%s"},
    {7, 18, "O seguinte arquivo está danificado ou não pode ser lido:\n%s"},
    {7, 19, "Não é possível gravar no seguinte arquivo:\n%s"},
    {7, 20, "O disco está cheio."},
    {7, 21, "O seguinte arquivo está danificado (erro de soma de verificação) e não pode ser instalado:\n%s"},
    {7, 22, "O acesso ao seguinte arquivo foi negado:\n%s"},
    {7, 23, "atualizado"},
    {7, 24, "removido"},
    {7, 25, "instalado"},
    {7, 26, "não é possível remover: acesso negado"},
    {7, 27, "não é possível substituir: acesso negado"},
    {7, 28, "Insira o disco %d."},
    {7, 29, "%s\n\nO arquivo existente é mais recente do que o que seria instalado.\n\nDeseja substituí-lo mesmo assim?"},
    {7, 30, "%s\n\nO arquivo existente está em um idioma diferente do que seria instalado.\n\nDeseja substituí-lo mesmo assim?"},
    {7, 31, "Os dados da instalação estão danificados ou incompletos."},
    {7, 32, "O seguinte arquivo está danificado:\n%s\n\nDeseja continuar mesmo assim?"},
    {7, 33, "Deseja executar %s?"},
    {7, 34, "Deseja abrir %s?"},
    {7, 35, "A instalação não pode continuar porque falta um arquivo necessário."},

    {8, 0, "< &Voltar"},
    {8, 1, "&Avançar >"},
    {8, 2, "Cancelar"},
    {8, 3, "&Instalar"},
    {8, 4, "OK"},
    {8, 5, "Cancelar"},
    {8, 6, "&Reiniciar agora"},
    {8, 7, "&Concluir"},
    {8, 8, "Mais &tarde"},

    {10, 0, "Selecionar Versão"},
    {10, 1, "Qual versão do {product} você deseja instalar?"},
    {10, 2, "Selecione a versão que deseja instalar e clique em Avançar."},

    {13, 0, "Selecionar Idioma"},
    {13, 1, "Escolha o idioma a ser usado durante a instalação."},
    {13, 2, "Selecione um idioma e clique em Avançar."},

    // The uninstaller's texts.
    {14, 0, "Desinstalação do {product}"},
    {14, 1, "Deseja remover o {product} e todos os seus componentes?"},
    {14, 2, "Removendo o {product} do computador..."},
    {14, 3, "O {product} foi removido do computador."},
    {14, 4, "Alguns arquivos estão em uso. Eles serão removidos quando o Windows for reiniciado."},
    {14, 5, "Estas pastas contêm arquivos que não foram instalados e serão mantidas:\n%s"},
    {14, 6, "Não foi possível remover os itens a seguir:\n%s"},
    {14, 7, "Este arquivo está em uso:\n%s\n\nFeche o programa que o está usando e clique em Repetir, ou clique em Cancelar para removê-lo quando o Windows for reiniciado."},
};

}  // namespace

// The tag carries the region, "pt-BR", and the single identifier 0x0416 is the Brazilian one;
// European Portuguese has its own, 0x0816, which is not listed here. The language's own name holds
// an ê, so the code page matters for this label as well as for the rows: byte 0xEA is ê in
// Windows-1252 but ę in Windows-1250. The row count comes from the array through std::size, so
// rows can be added or taken out above without a number here falling out of step.
extern const Translation kPortugueseBrazil = {"pt-BR", "Português (Brasil)", 1252, {0x0416}, kTexts, std::size(kTexts)};

}  // namespace setupkit
