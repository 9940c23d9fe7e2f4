/**
	The media list of the demo course. The files lie in the installation's
	data/<type>/ folders under their disguised names (.dfg a Flash movie, some
	of them scrambled); the savable documents have their Word document (.doc)
	beside them.
**/
class DemoMedia {
	public static function items():Array<MediaItem> {
		return [
			new MediaItem("pendulum.dfg", "animation", "Маятник", "Колебания маятника"),
			new MediaItem("wave.dfg", "video", "Волна", "Поперечная волна"),
			new MediaItem("density.dfg", "table", "Плотность", "Плотность веществ"),
			new MediaItem("units.dfg", "reference", "Единицы", "Единицы физических величин"),
			new MediaItem("conduction.dfg", "vocab", "Теплопроводность", "Словарь: теплопроводность"),
		];
	}
}
