/**
	The media list of the demo course. The files lie in the installation's
	data/<type>/ folders under their disguised names (.dfg a Flash movie, some
	of them scrambled; .rte an AVI video, never scrambled); the savable
	documents have their Word document (.doc) beside them.
**/
class DemoMedia {
	public static function items():Array<MediaItem> {
		return [
			new MediaItem("pendulum.dfg", "animation", "Маятник", "Колебания маятника"),
			new MediaItem("wave.dfg", "video", "Волна", "Поперечная волна"),
			new MediaItem("density.dfg", "table", "Плотность", "Плотность веществ"),
			new MediaItem("units.dfg", "reference", "Единицы", "Единицы физических величин"),
			new MediaItem("conduction.dfg", "vocab", "Теплопроводность", "Словарь: теплопроводность"),
			new MediaItem("nastroyka.rte", "video", "Настройка", "Видео: настроечная таблица (Cinepak)"),
			new MediaItem("ton.avi", "video", "Тон", "Видео: таблица и тон 440 Гц (MJPEG, MP3)"),
			new MediaItem("kadry.avi", "video", "Кадры", "Видео: Microsoft Video 1, ADPCM"),
			new MediaItem("signal.avi", "video", "Сигнал", "Видео: MPEG-4 (Xvid)"),
		];
	}
}
