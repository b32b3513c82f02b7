// Turkish texts of the wizard, stored in Windows-1254.
#include <iterator>

#include "builder/translations.h"

namespace setupkit {

namespace {

// Turkish adds endings to a word according to its last sounds, which cannot be known for a product
// name. No row here puts an ending on {product} itself: a space follows it, and a noun such as
// "uygulamasını" or "kurulumu" takes the ending. Quoted captions are fixed words, so they do take
// one after an apostrophe, as in "İleri'ye" or "Kur'a"; if a caption in the {8, ...} rows changes,
// the ending in the sentences may have to change with it. The caption "İ&leri >" has its access
// key on the plain l and not on the dotted İ. In questions such as {7, 33} the %s comes first, as
// Turkish word order asks.
const TranslatedText kTexts[] = {
    {0, 0, "Hoş Geldiniz"},
    {0, 1, "Kurulum, {product} uygulamasını bilgisayarınıza kuracak."},
    {0, 2, "<fontsize=12><b>{product} Kurulum Sihirbazına Hoş Geldiniz</b></font>"},
    {0, 3, "Kurulum Sihirbazı, {product} uygulamasını bilgisayarınıza kuracak. Devam etmeden önce diğer tüm uygulamaları kapatmanız önerilir."},
    {0, 4, "Devam etmek için İleri'ye, Kurulum'dan çıkmak için İptal'e tıklayın."},

    {1, 0, "Bilgi"},
    {1, 1, "Devam etmeden önce lütfen aşağıdaki önemli bilgileri okuyun."},
    {1, 2, "Kuruluma devam etmeye hazır olduğunuzda İleri'ye tıklayın."},

    {2, 0, "Lisans Sözleşmesi"},
    {2, 1, "Lütfen aşağıdaki lisans sözleşmesini dikkatle okuyun."},
    {2, 2, "{product} uygulamasını kurabilmek için bu sözleşmenin koşullarını kabul etmeniz gerekir."},
    {2, 4, "Lisans sözleşmesinin koşullarını &kabul ediyorum"},
    {2, 5, "Lisans sözleşmesinin koşullarını kabul &etmiyorum"},

    {3, 0, "Hedef Klasör"},
    {3, 1, "{product} uygulamasının kurulacağı klasörü seçin."},
    {3, 2, "{product} aşağıdaki klasöre kurulacak."},
    {3, 3, "Bu klasöre kurmak için İleri'ye tıklayın. Başka bir klasör seçmek için yolunu yazın veya gözat düğmesine tıklayın."},
    {3, 6, "Gereken alan:"},
    {3, 7, "Kullanılabilir alan:"},
    {3, 8, "%d MB"},

    {4, 0, "Kuruluma Hazır"},
    {4, 1, "Kurulum, {product} uygulamasını bilgisayarınıza kurmaya hazır."},
    {4, 2, "Kurulumu başlatmak için Kur'a, ayarlarınızı gözden geçirmek veya değiştirmek için Geri'ye tıklayın."},
    {4, 3, "Hedef klasör:\n%s"},

    {5, 0, "Kuruluyor"},
    {5, 1, "{product} bilgisayarınıza kurulurken lütfen bekleyin."},
    {5, 2, "Dosya:"},
    {5, 3, "Dosyalar bilgisayarınıza kopyalanıyor."},
    {5, 4, "{product} dosyaları indirilirken lütfen bekleyin."},
    {5, 5, "Dosyalar indiriliyor."},

    {6, 0, "Kurulum Tamamlandı"},
    {6, 1, "{product} kuruldu."},
    {6, 2, "<fontsize=12><b>{product} Kurulum Sihirbazı Tamamlanıyor</b></font>"},
    {6, 3, "Kurulum, {product} uygulamasını bilgisayarınıza kurmayı tamamladı.\n\nKurulum'dan çıkmak için Son'a tıklayın."},
    {6, 5, "{product} kurulamadı:\n\n%s"},
    {6, 6, "Benioku dosyasını &görüntüle"},
    {6, 7, "{product} uygulamasını &başlat"},
    {6, 8, "{product} kurulumunu tamamlamak için bilgisayarın yeniden başlatılması gerekiyor.\n\nŞimdi yeniden başlatmak istiyor musunuz?"},
    {6, 10, "Bazı dosyalar kullanımdaydı. Bilgisayar yeniden başlatıldığında değiştirilecekler."},

    {7, 0, "{product} Kurulumu"},
    {7, 1, "Hedef klasörü seçin:"},
    {7, 2, "Klasör adı:"},
    {7, 3, "Sürücüler"},
    {7, 4, "Hedef klasör denetleniyor..."},
    {7, 5, "Klasör adı geçerli değil. Lütfen başka bir klasör seçin."},
    {7, 6, "Hedef klasör yok. Oluşturulmasını istiyor musunuz?"},
    {7, 7, "Değiştirilmesi gereken bazı dosyalar salt okunur. Yine de değiştirmek istiyor musunuz?"},
    {7, 8, "{product} şu nedenle kurulamıyor:"},
    {7, 9, "Aşağıdaki dosyaya erişim reddedildi:\n%s"},
    {7, 10, "Aşağıdaki dosya kullanımda:\n\n%s\n\nDosyayı kullanan programı kapatıp yeniden deneyin."},
    {7, 11, "Hedef klasörde yeterli boş disk alanı yok. Yine de devam etmek istiyor musunuz?"},
    {7, 12, "Devam etmek için yeterli bellek yok."},
    {7, 13, "Kurulum tamamlanmadı. Şimdi iptal ederseniz {product} doğru şekilde kurulmayacak.\n\nİptal etmek istediğinizden emin misiniz?"},
    {7, 14, "Kurulum tamamlanmadı. Şimdi çıkarsanız {product} kurulmayacak.\n\nKurulum'dan çıkmak istediğinizden emin misiniz?"},
    {7, 15, "{product} kurulumu tamamlanmadı."},
    {7, 16, "Aşağıdaki dosya açılamıyor:\n%s"},
    {7, 17, "Aşağıdaki dosya oluşturulamıyor:\n%s"},
    {7, 18, "Aşağıdaki dosya bozuk veya okunamıyor:\n%s"},
    {7, 19, "Aşağıdaki dosyaya yazılamıyor:\n%s"},
    {7, 20, "Disk dolu."},
    {7, 21, "Aşağıdaki dosya bozuk (sağlama toplamı hatası) ve kurulamıyor:\n%s"},
    {7, 22, "Aşağıdaki dosyaya erişim reddedildi:\n%s"},
    {7, 23, "güncellendi"},
    {7, 24, "kaldırıldı"},
    {7, 25, "kuruldu"},
    {7, 26, "kaldırılamıyor: erişim reddedildi"},
    {7, 27, "değiştirilemiyor: erişim reddedildi"},
    {7, 28, "Lütfen %d numaralı diski takın."},
    {7, 29, "%s\n\nMevcut dosya, Kurulum'un kuracağı dosyadan daha yeni.\n\nYine de değiştirmek istiyor musunuz?"},
    {7, 30, "%s\n\nMevcut dosyanın dili, Kurulum'un kuracağı dosyanınkinden farklı.\n\nYine de değiştirmek istiyor musunuz?"},
    {7, 31, "Kurulum verileri bozuk veya eksik."},
    {7, 32, "Aşağıdaki dosya bozuk:\n%s\n\nYine de devam etmek istiyor musunuz?"},
    {7, 33, "%s çalıştırılsın mı?"},
    {7, 34, "%s açılsın mı?"},
    {7, 35, "Gerekli bir dosya eksik olduğundan Kurulum devam edemiyor."},

    {8, 0, "< &Geri"},
    {8, 1, "İ&leri >"},
    {8, 2, "İptal"},
    {8, 3, "&Kur"},
    {8, 4, "Tamam"},
    {8, 5, "İptal"},
    {8, 6, "Şimdi &yeniden başlat"},
    {8, 7, "&Son"},
    {8, 8, "&Daha sonra"},

    {10, 0, "Sürüm Seçimi"},
    {10, 1, "{product} uygulamasının hangi sürümünü kurmak istiyorsunuz?"},
    {10, 2, "Kurmak istediğiniz sürümü seçin ve İleri'ye tıklayın."},

    {13, 0, "Dil Seçimi"},
    {13, 1, "Kurulum sırasında kullanılacak dili seçin."},
    {13, 2, "Bir dil seçin ve İleri'ye tıklayın."},

    // The uninstaller's texts.
    {14, 0, "{product} Kaldırma"},
    {14, 1, "{product} ve tüm bileşenleri kaldırılsın mı?"},
    {14, 2, "{product} bilgisayarınızdan kaldırılıyor..."},
    {14, 3, "{product} bilgisayarınızdan kaldırıldı."},
    {14, 4, "Bazı dosyalar kullanımda. Windows yeniden başlatıldığında kaldırılacaklar."},
    {14, 5, "Bu klasörler yüklenmemiş dosyalar içeriyor ve korunacak:\n%s"},
    {14, 6, "Aşağıdakiler kaldırılamadı:\n%s"},
    {14, 7, "Bu dosya kullanımda:\n%s\n\nDosyayı kullanan programı kapatıp Yeniden Dene'ye tıklayın ya da Windows yeniden başlatıldığında kaldırmak için İptal'e tıklayın."},
};

}  // namespace

// Windows-1254 equals Windows-1252 except for a few places that hold the Turkish letters Ğ, İ, Ş,
// ğ, ı and ş. With 1252 here most of a text would still look right, while ı, for example, byte
// 0xFD, would turn into ý, so a wrong number is easy to overlook. The name "Türkçe" would not
// reveal it, as ü and ç have the same bytes in both pages. The identifier 0x041F is Turkish as
// used in Turkey.
extern const Translation kTurkish = {"tr", "Türkçe", 1254, {0x041F}, kTexts, std::size(kTexts)};

}  // namespace setupkit
