/**
	The media list of the demo course. The files lie in the installation's
	data/<type>/ folders under their disguised names (.dfg a Flash movie, some
	of them scrambled; .jpg a picture, .vcx a scrambled one; .rte an AVI
	video, never scrambled; .gms a 3D model, plain); the savable Flash
	documents have their Word document (.doc) beside them, the pictures their
	.jpg file.
**/
class DemoMedia {
	public static function items():Array<MediaItem> {
		return [
			new MediaItem("pendulum.dfg", "animation", "Маятник", "Колебания маятника"),
			new MediaItem("wave.dfg", "video", "Волна", "Поперечная волна"),
			new MediaItem("density.dfg", "table", "Плотность", "Плотность веществ"),
			new MediaItem("units.dfg", "reference", "Единицы", "Единицы физических величин"),
			new MediaItem("conduction.dfg", "vocab", "Теплопроводность", "Словарь: теплопроводность"),
			new MediaItem("stand.jpg", "picture", "Штатив", "Рисунок: маятник на штативе"),
			new MediaItem("relief.jpg", "geomap", "Рельеф", "Карта рельефа"),
			new MediaItem("mountains.jpg", "photo", "Горы", "Панорама гор"),
			new MediaItem("lighthouse.vcx", "photo", "Маяк", "Фотография маяка"),
			new MediaItem("heating.jpg", "vocab", "Нагревание", "Словарь: нагревание"),
			new MediaItem("molecule.gms", "interact", "Метан", "Молекула метана (3D)"),
			new MediaItem("pendulum.gms", "interact", "Маятник-3D", "Маятник на подставке (3D)"),
			new MediaItem("planet.gms", "interact", "Планета", "Рельеф планеты (3D)"),
			new MediaItem("nastroyka.rte", "video", "Настройка", "Видео: настроечная таблица (Cinepak)"),
			new MediaItem("ton.avi", "video", "Тон", "Видео: таблица и тон 440 Гц (MJPEG, MP3)"),
			new MediaItem("kadry.avi", "video", "Кадры", "Видео: Microsoft Video 1, ADPCM"),
			new MediaItem("signal.avi", "video", "Сигнал", "Видео: MPEG-4 (Xvid)"),
		];
	}
}
