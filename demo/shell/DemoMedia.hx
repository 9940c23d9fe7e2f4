/**
	The media list of the demo course. The files lie in the installation's
	data/<type>/ folders under their disguised names (.dfg a Flash movie, some
	of them scrambled; .jpg a picture, .vcx a scrambled one); the savable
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
		];
	}
}
